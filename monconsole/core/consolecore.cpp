/*
 * Builds the console's parts and wires them together through callbacks. The link is made first,
 * because the runner, queue and pages reach it. Frames, progress, writes and write failures from
 * the link then go to the dispatcher, runner and queue. Queue bytes are routed to the queue while
 * queueBusy is true. Pages are attached later through AddPage, and the destructor takes the parts
 * down with the link last.
 */
#include "consolecore.h"

#include <QCoreApplication>
#include <QFile>

#include "ui/files.h"

namespace console {

ConsoleCore::ConsoleCore(CoreDeps deps) : prompts_(deps.prompts) {
    link = std::make_unique<ConsoleLink>(state, deps.timers, *deps.prompts, *deps.serial, *deps.tcp);
    runner = std::make_unique<StepRunner>(state, *link, *deps.prompts, deps.timers());
    dispatcher = std::make_unique<ReplyDispatcher>(state, *runner, *deps.prompts);
    queueDecoders = std::make_unique<QueueDecoders>(state);
    // 255 is only a starting address; AddressChanged sets the box's value before the constructor
    // ends.
    queue = std::make_unique<TCommonDebug>(
        255, [this](const QByteArray &f) { link->SendRaw(f); },
        [this](uint32_t code, const QByteArray &f) { return queueDecoders->Decode(code, f); },
        [this](const QByteArray &f, const QString &note) {
            state.ShowReplyBytes(f, note);
            state.NotifyCounters();
        },
        deps.timers());
    // The queue's attempts are kept in state's queueExchange, which is the exchange pauseFor reads
    // for raw writes.
    queue->SetExchange(&state.queueExchange);
    queue->note = [this](const QString &text) {
        state.AppendQueueLine(text);
        state.NotifyCounters();
    };
    queue->lineSpeed = [this](int &baud, int &bits) { link->LineSpeed(baud, bits); };
    // Copied once; a later change of link->writePauseMs does not reach the queue.
    queue->writePauseMs = link->writePauseMs;
    queue->onIdle = [this] { state.progress.DriverIdle(ProgressModel::Driver::Queue); };
    fast = std::make_unique<FastRead>(state);
    // raw picks the queue's exchange. While an attempt is in flight, FastRead picks the pause from
    // its word; otherwise the link's plain pause is used.
    link->pauseFor = [this](bool raw) {
        const xchg::Exchange &ex = raw ? state.queueExchange : state.exchange;
        return ex.InFlight() ? fast->PauseFor(ex.Current().word, link->writePauseMs) : link->writePauseMs;
    };
    AddressChanged();

    // The address reply for CID2 0x50: byte 1 (ADR) goes to the box and the queue. Result 1 moves
    // the queue on; a reply under 2 bytes gives 0, an error.
    queueDecoders->Register(0x500000, [this](const QByteArray &bytes) {
        if (bytes.size() < 2) return 0;
        state.boxes.address = QString::number(static_cast<unsigned char>(bytes[1]));
        state.NotifyBoxes();
        AddressChanged();
        return 1;
    });
    link->onFrame = [this](const QByteArray &f, int64_t began, int64_t cut) { dispatcher->HandleReplyFrame(f, began, cut); };
    link->onProgress = [this](int64_t began, int have, int total) { runner->OnProgress(began, have, total); };
    link->onBadFrame = [this](const QString &) {
        state.exchange.BadFrame();
        state.NotifyCounters();
    };
    link->onFrameWritten = [this](int64_t at, int64_t lineMs) { runner->OnWritten(at, lineMs); };
    link->onRawWritten = [this](int64_t at, int64_t lineMs) { queue->Written(at, lineMs); };
    link->queueBusy = [this] { return queue->Busy(); };
    link->queueReceive = [this](const QByteArray &b) { queue->Receive(b); };
    queue->takeArrived = [this] { link->TakeArrived(); };
    // A failed raw write empties the queue, so it stops waiting for a reply that cannot come.
    link->onRawWriteFailed = [this] { queue->Clear(); };
    link->onWriteFailed = [this] { runner->OnWriteFailed(); };
}

ConsoleCore::~ConsoleCore() {
    // The queue's and runner's callbacks point into the link.
    link->pauseFor = nullptr;
    fast.reset();
    queue.reset();
    dispatcher.reset();
    runner.reset();
    link.reset();
}

// The page is kept even when Attach reports a taken word, since part of it may already be
// registered.
bool ConsoleCore::AddPage(std::unique_ptr<IPage> page) {
    const bool ok = page->Attach(*this);
    pages_.push_back(std::move(page));
    return ok;
}

void ConsoleCore::AddressChanged() {
    qint64 v = 0;
    // If ReadNumber fails on the box text, the queue uses 255.
    queue->SetAddress(ReadNumber(state.boxes.address, v) ? static_cast<unsigned>(v) : 255u);
}

// Sets the box to 255 and replaces the queue with one entry for code 0x500000 with two attempts.
// The default onResult1 of 1 ends the queue after a good reply.
void ConsoleCore::GetAddress() {
    state.boxes.address = QStringLiteral("255");
    state.NotifyBoxes();
    AddressChanged();
    queue->Clear();
    TSOrder e;
    e.code = 0x500000;
    e.attempts = 2;
    queue->entries.push_back(e);
    queue->Start();
}

bool ConsoleCore::SaveMemo() {
    const QString path = prompts_->SaveFile(QStringLiteral("txt|*.txt|*|*.*"), QString(), QStringLiteral("txt"));
    if (path.isEmpty()) return false;
    return SaveMemoTo(path);
}

// Each memo line is written as UTF-8 followed by CRLF. On failure, the reason from SaveFileSafely
// is shown and false is returned.
bool ConsoleCore::SaveMemoTo(const QString &path) {
    QByteArray bytes;
    for (const QString &line : state.memo.Lines()) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    QString why;
    if (!ui::SaveFileSafely(path, bytes, &why)) {
        prompts_->Message(QCoreApplication::translate("console::ConsoleCore", "无法写入文件：%1").arg(why));
        return false;
    }
    return true;
}

}  // namespace console
