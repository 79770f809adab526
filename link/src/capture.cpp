/*
 * Builds pcapng blocks in memory and streams them to a file as traffic is recorded. Start writes
 * the section header. Each Record looks up or creates an interface for its link type and name; the
 * first use of a pair writes that interface's description block before any packet refers to it.
 * Record then writes the chunk as an enhanced packet block. With ChunksAndPpp, the same bytes also
 * feed a deframer kept per name and direction, and each completed frame goes out under a second
 * interface whose name ends in " PPP". A failed write drops the file and reports through
 * onStopped, after which records do nothing.
 */
#include "link/capture.h"

#include <QCoreApplication>
#include <QtEndian>
#include <chrono>

#include "kit/safefile.h"

namespace links {

namespace pcapng {
namespace {

// Little-endian, to match the byte-order magic that the section header writes with the same
// helpers.
void U16(QByteArray &b, uint16_t v) {
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}
void U32(QByteArray &b, uint32_t v) {
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}
// Option values and packet data must end on a 4-byte boundary, so a 5-byte name gets 3 zero bytes.
void Pad(QByteArray &b) {
    while (b.size() % 4) b.append('\0');
}
// The length field holds the unpadded value size: "ttyS0" writes length 5, then 5 bytes, then 3
// bytes of padding.
void Option(QByteArray &b, uint16_t code, const QByteArray &value) {
    U16(b, code);
    U16(b, static_cast<uint16_t>(value.size()));
    b += value;
    Pad(b);
}
void EndOfOptions(QByteArray &b) { U32(b, 0); }

// Type, total length, body, total length again.
QByteArray Block(uint32_t type, const QByteArray &body) {
    QByteArray b;
    // Twelve bytes cover the type and the two length fields, so a 20-byte body gives a total of
    // 32. Bodies are already padded, so the total stays a multiple of 4.
    const auto total = static_cast<uint32_t>(12 + body.size());
    U32(b, type);
    U32(b, total);
    b += body;
    U32(b, total);
    return b;
}

}  // namespace

QByteArray SectionHeader(const QString &application) {
    QByteArray body;
    U32(body, 0x1A2B3C4D);  // byte-order magic
    // Format version 1.0 (major, then minor).
    U16(body, 1);
    U16(body, 0);
    U32(body, 0xFFFFFFFF);  // section length unknown: written as it goes
    U32(body, 0xFFFFFFFF);
    Option(body, 4, application.toUtf8());  // shb_userappl
    EndOfOptions(body);
    return Block(0x0A0D0D0A, body);
}

QByteArray InterfaceDescription(int linkType, const QString &name) {
    QByteArray body;
    U16(body, static_cast<uint16_t>(linkType));
    U16(body, 0);
    U32(body, 0);  // no snap length
    Option(body, 2, name.toUtf8());  // if_name
    Option(body, 9, QByteArray(1, 6));  // if_tsresol: microseconds
    EndOfOptions(body);
    return Block(1, body);
}

QByteArray EnhancedPacket(uint32_t interfaceId, int64_t micros, CaptureDir dir, const QByteArray &data) {
    QByteArray body;
    // The timestamp counts in the interface's if_tsresol units and is stored as high then low 32
    // bits. For example, 0x0000000100000002 writes 1, then 2.
    const auto ts = static_cast<uint64_t>(micros);
    U32(body, interfaceId);
    U32(body, static_cast<uint32_t>(ts >> 32));
    U32(body, static_cast<uint32_t>(ts));
    // Captured and original lengths are equal because the interface declares no snap length and
    // nothing is cut.
    U32(body, static_cast<uint32_t>(data.size()));
    U32(body, static_cast<uint32_t>(data.size()));
    body += data;
    Pad(body);
    QByteArray flags;
    U32(flags, dir == CaptureDir::Received ? 1u : 2u);  // epb_flags direction: inbound 1, outbound 2
    Option(body, 2, flags);
    EndOfOptions(body);
    return Block(6, body);
}

int64_t NowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace pcapng

// The state lives in the members, so a frame split over several chunks is completed by a later
// call.
std::vector<QByteArray> PppDeframer::Feed(const QByteArray &bytes) {
    std::vector<QByteArray> out;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0x7E) {
            // A flag ends one frame and may begin the next; empty ones are fill.
            if (inFrame_ && !frame_.isEmpty() && !escape_) out.push_back(frame_);
            frame_.clear();
            inFrame_ = true;
            escape_ = false;
            continue;
        }
        // Bytes before the first flag, or after a runaway frame was dropped, are skipped until a
        // flag is seen.
        if (!inFrame_) continue;
        if (c == 0x7D) {
            escape_ = true;
            continue;
        }
        // An escaped byte is XORed with 0x20, so 0x7D 0x5E yields 0x7E.
        frame_.append(static_cast<char>(escape_ ? c ^ 0x20 : c));
        escape_ = false;
        // A runaway frame without its closing flag is not kept without end.
        if (frame_.size() > 65536) {
            frame_.clear();
            inFrame_ = false;
        }
    }
    return out;
}

// Taps reach this capture through weak pointers to self_. Once the capture is destroyed, their
// lock fails and they record nothing.
Capture::Capture() : self_(std::make_shared<Capture *>(this)) {}

Capture::~Capture() { Stop(); }

// The earlier capture is stopped even when the new file then fails. Interface ids and deframers
// reset because each file starts a new section whose ids count from 0.
bool Capture::Start(const QString &path, QString *error) {
    Stop();
    auto file = std::make_unique<kit::StreamWriter>(path.toStdString());
    if (!file->Open() || !file->Write(pcapng::SectionHeader(application).toStdString())) {
        if (error) *error = QCoreApplication::translate("links::Capture", "无法写入抓包文件：%1").arg(QString::fromStdString(file->Error()));
        return false;
    }
    file_ = std::move(file);
    path_ = path;
    interfaces_.clear();
    ppp_.clear();
    records_ = 0;
    return true;
}

void Capture::Stop() {
    if (!file_) return;
    file_->Close();
    file_.reset();
}

void Capture::Attach(ILink &link, Framing framing) {
    std::weak_ptr<Capture *> self = self_;
    // SetTap replaces any tap the link already had, which is why a link serves only one capture.
    link.SetTap([self, framing](const ILink &l, bool sent, const QByteArray &bytes) {
        if (auto s = self.lock()) (*s)->Record(l.Name(), sent ? CaptureDir::Sent : CaptureDir::Received, bytes, -1, framing);
    });
}

void Capture::Detach(ILink &link) { link.SetTap(nullptr); }

// Ids follow creation order (0, 1, 2…), the same order in which the description blocks appear in
// the file; pcapng numbers interfaces that way. Put's result is ignored here, so callers recheck
// file_.
uint32_t Capture::Interface(int linkType, const QString &name) {
    const auto key = std::make_pair(linkType, name);
    auto it = interfaces_.find(key);
    if (it != interfaces_.end()) return it->second;
    const auto id = static_cast<uint32_t>(interfaces_.size());
    interfaces_.emplace(key, id);
    Put(pcapng::InterfaceDescription(linkType, name));
    return id;
}

// On failure the writer is dropped without Close, and onStopped runs after file_ is null, so its
// handler sees Active() false.
bool Capture::Put(const QByteArray &block) {
    if (!file_) return false;
    if (file_->Write(std::string_view(block.constData(), static_cast<size_t>(block.size())))) return true;
    const QString message = QCoreApplication::translate("links::Capture", "抓包已停止：%1").arg(QString::fromStdString(file_->Error()));
    file_.reset();
    if (onStopped) onStopped(message);
    return false;
}

void Capture::Record(const QString &interfaceName, CaptureDir dir, const QByteArray &bytes, int64_t micros,
                     Framing framing) {
    if (!file_ || bytes.isEmpty()) return;
    if (micros < 0) micros = pcapng::NowMicros();
    const uint32_t id = Interface(kLinkTypeUser0, interfaceName);
    // file_ is rechecked because writing a new interface's description may already have stopped
    // the capture.
    if (!file_ || !Put(pcapng::EnhancedPacket(id, micros, dir, bytes))) return;
    ++records_;
    if (framing != Framing::ChunksAndPpp) return;
    // Keying by name and direction keeps the sent and received byte streams in separate frames.
    // Every frame cut from one chunk takes that chunk's timestamp.
    for (const QByteArray &frame : ppp_[{interfaceName, dir}].Feed(bytes)) {
        const uint32_t pppId = Interface(kLinkTypePppHdlc, interfaceName + QStringLiteral(" PPP"));
        if (!file_ || !Put(pcapng::EnhancedPacket(pppId, micros, dir, frame))) return;
        ++records_;
    }
}

}  // namespace links
