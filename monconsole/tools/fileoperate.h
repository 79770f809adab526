// The console's file store: parameter files, file dialogs, template copies,
// text appends and chunked reads, for every page that keeps data in files.
//
// Parameter files are SQLite databases (any extension, ".mdb" by default)
// holding one table `Parameter` (ID, Parameter1, Parameter2, Parameter3).
// Legacy Access files with the same table are read too (import only); the
// kind is told by the file's first bytes, not by its name.
//
// Every value written carries one trailing space, as the files of the
// Windows tools do; values are returned as stored, so readers trim.
//
// Single-threaded: lives on the window's thread like its callers.
#pragma once
#include <QCoreApplication>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

#include "kit/generallist.h"
#include "ui/prompts.h"

namespace console {

struct TParameterData {
    QString Parameter1;
    QString Parameter2;
    QString Parameter3;
};
using TParameterDataList = kit::TGeneralList<TParameterData>;

class TFileOperate {
    Q_DECLARE_TR_FUNCTIONS(TFileOperate)

public:
    // programDir holds the templates: mdb/ParameterConfig.mdb and
    // Templet/Templet<N>.<ext>. The prompts answer the file dialogs and show
    // the failures of the dialog-driven operations.
    TFileOperate(const QString &programDir, ui::IPrompts &prompts);
    ~TFileOperate();
    TFileOperate(const TFileOperate &) = delete;
    TFileOperate &operator=(const TFileOperate &) = delete;

    TParameterDataList &Parameters() { return parameters_; }
    const TParameterDataList &Parameters() const { return parameters_; }

    // Open dialog ("mdb|*.mdb"), then as OpenParameterFile; a failure is
    // also shown. False when cancelled or it cannot be read.
    bool LoadParameterFile();
    // Replaces the list with the file's rows in ID order. False (list
    // unchanged, LastError set) for an empty path or any failure.
    bool OpenParameterFile(const QString &path);
    // Writes the list as a fresh copy of the template. The file is built
    // beside the target and renamed over it, so a failure leaves the old
    // file as it was.
    bool SaveParameterFile(const QString &path);
    // Save dialog, then as SaveParameterFile; a failure is also shown.
    bool SaveParameterFileAs();

    // Save dialog for the kind (1 workbook, 4 text); the chosen file becomes
    // a copy of Templet/Templet<number> with the kind's extension and
    // FileName names it. False when cancelled, for an unknown kind or when
    // the template is missing (the chosen file is then left alone).
    bool CopyTemplate(int kind, int number);
    // CopyTemplate's dialog alone: FileName := the choice, templ := the
    // template's path (which may be missing); nothing is written, so the
    // caller builds the whole file before it replaces the chosen one.
    bool ChooseTemplateTarget(int kind, int number, QString *templ);
    // Open dialog for the kind (1, 3, 5); FileName := the choice; true when
    // that file exists. A cancel leaves FileName as it was.
    bool SelectOpenFile(int kind);
    // Save dialog for the kind (4, 5); FileName := the choice; true unless
    // cancelled.
    bool SelectSaveFile(int kind);

    const QString &FileName() const { return fileName_; }
    void SetFileName(const QString &name) { fileName_ = name; }
    // Bytes waiting to be appended; the caller encodes its text.
    QByteArray &TextBuffer() { return textBuffer_; }
    // The size in bytes of the file OpenFile opened.
    qint64 Count() const { return count_; }

    // Opens FileName for reading and writing, created when missing; a file
    // that cannot be written is still opened for reading. Regular files
    // only: a FIFO or a device is refused.
    bool OpenFile();
    bool IsFileOpen() const { return file_ && file_->isOpen(); }
    void CloseFile();
    // OpenFile, AppendText, CloseFile; true when all of TextBuffer was
    // written.
    bool FlushText();
    // Appends TextBuffer to the open file; false when none is open or the
    // write falls short.
    bool AppendText();
    // Up to size bytes from offset of the open file, byte for byte; empty
    // when none is open. Closes the file unless keepOpen.
    QByteArray ReadChunk(bool keepOpen, qint64 offset, qint64 size);
    // Up to size bytes from the start into buffer; the count read, -1 when
    // no file is open. Closes the file unless keepOpen.
    qint64 ReadBytes(bool keepOpen, char *buffer, qint64 size);

    // Why the last failing operation failed, for the caller's message.
    // "已取消" (a choice cancelled) is a mark the callers test and never show:
    // it stays as it is in every language.
    const QString &LastError() const { return lastError_; }

    // Where the parameter-file template is looked for.
    QString ParameterTemplatePath() const;

private:
    bool Fail(const QString &message);
    bool ReadSqlite(const QString &path, TParameterDataList &out);
    bool ReadAccess(const QString &path, TParameterDataList &out);
    bool WriteSqlite(const QString &path);

    QString programDir_;
    ui::IPrompts &prompts_;
    TParameterDataList parameters_;
    QString fileName_;
    QByteArray textBuffer_;
    qint64 count_ = 0;
    std::unique_ptr<QFile> file_;
    QString lastError_;
};

// The kind of file by its first bytes.
enum class DatabaseKind { None, Sqlite, Access };
DatabaseKind DatabaseKindOf(const QByteArray &head);

}  // namespace console
