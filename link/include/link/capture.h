// A session's traffic as pcapng, written as it goes: every chunk handed to
// a link and every chunk a link received, with its time (microseconds), its
// direction and the link's name as the interface. A crash or a pulled
// cable loses at most the chunk being written; a file that cannot be
// written stops the capture with a message, never the session.
//
// Chunks go out under link type 147 (the first user type): the bytes are
// what crossed the line, nothing wrapped around them, and the shipped
// dissector claims that type by itself. PPP frames found in the chunks of a
// link attached with PPP framing go out unstuffed (FCS kept) under link type
// 50, which Wireshark's own PPP dissector reads.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "link/link.h"

namespace kit {
class StreamWriter;
}

namespace links {

constexpr int kLinkTypeUser0 = 147;
constexpr int kLinkTypePppHdlc = 50;

enum class CaptureDir { Received, Sent };

// The blocks of a pcapng file (little-endian), apart from any file.
namespace pcapng {
QByteArray SectionHeader(const QString &application);
QByteArray InterfaceDescription(int linkType, const QString &name);
QByteArray EnhancedPacket(uint32_t interfaceId, int64_t micros, CaptureDir dir, const QByteArray &data);
// Microseconds since 1970 now.
int64_t NowMicros();
}  // namespace pcapng

// Cuts PPP frames out of HDLC-like framed bytes: between flags, unstuffed,
// address/control and FCS kept. Bytes outside frames (modem talk) go nowhere.
class PppDeframer {
public:
    std::vector<QByteArray> Feed(const QByteArray &bytes);

private:
    QByteArray frame_;
    bool inFrame_ = false;
    bool escape_ = false;
};

class Capture {
public:
    enum class Framing { Chunks, ChunksAndPpp };

    Capture();
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    // Creates (or empties) path and writes the file's header; false and a
    // message when it cannot. A capture already running is stopped first.
    bool Start(const QString &path, QString *error = nullptr);
    // Closes the file; links stay attached and record nothing until the next Start.
    void Stop();
    bool Active() const { return file_ != nullptr; }
    QString Path() const { return path_; }
    int64_t Records() const { return records_; }

    // Every chunk the link writes or receives from now on is recorded under
    // the link's name. One capture per link: attaching takes the link's tap.
    // Either may go first: a tap left on a link after the capture is gone does nothing.
    void Attach(ILink &link, Framing framing = Framing::Chunks);
    void Detach(ILink &link);

    // One chunk by hand (a program whose bytes pass no link); micros < 0: now.
    void Record(const QString &interfaceName, CaptureDir dir, const QByteArray &bytes, int64_t micros = -1,
                Framing framing = Framing::Chunks);

    // The capture stopped by itself (the file could not be written), with the message.
    std::function<void(const QString &message)> onStopped;
    // Application name written into the file's header.
    QString application = QStringLiteral("montools");

private:
    uint32_t Interface(int linkType, const QString &name);
    bool Put(const QByteArray &block);

    std::unique_ptr<kit::StreamWriter> file_;
    QString path_;
    std::map<std::pair<int, QString>, uint32_t> interfaces_;
    std::map<std::pair<QString, CaptureDir>, PppDeframer> ppp_;
    // Taps outlive nothing: a link whose capture is gone records nowhere.
    std::shared_ptr<Capture *> self_;
    int64_t records_ = 0;
};

}  // namespace links
