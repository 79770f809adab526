/*
 * Implements the in-memory test link. Open counts real opens and can be made to fail. Write
 * records and taps each accepted write, then feeds back the next queued reply as received bytes,
 * so a test sees request and answer in a single call.
 */
#include "link/fakelink.h"

namespace links {

bool FakeLink::Open() {
    if (failOpen) {
        RaiseState(LinkState::Failed, QStringLiteral("%1: cannot open").arg(name));
        return false;
    }
    // Only a closed-to-open change counts, so a repeated Open leaves opens unchanged.
    if (!open_) ++opens;
    open_ = true;
    RaiseState(LinkState::Open);
    return true;
}

void FakeLink::Close() {
    open_ = false;
    RaiseState(LinkState::Closed);
}

void FakeLink::Drop(const QString &reason) {
    open_ = false;
    RaiseState(LinkState::Failed, reason);
}

qint64 FakeLink::Write(const QByteArray &bytes) {
    if (!open_ && (!openOnWrite || !Open())) {
        SetError(QStringLiteral("%1: not open").arg(name));
        return -1;
    }
    if (failWrite) {
        SetError(QStringLiteral("%1: write failed").arg(name));
        return -1;
    }
    writes << bytes;
    TapSent(bytes);
    // The reply is injected after TapSent, so a capture records the sent bytes before the answer.
    if (!replies_.empty()) {
        const QByteArray reply = replies_.front();
        replies_.pop_front();
        Inject(reply);
    }
    return bytes.size();
}

}  // namespace links
