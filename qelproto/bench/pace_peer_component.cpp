// The peer's receive loop and reply dispatch (see pace_peer.h).
#include "kit/clock.h"
#include "pace_peer.h"

namespace pace {
namespace {

// ESPHome's millis(); the work area reads the same clock once a Feed.
uint32_t Millis() { return static_cast<uint32_t>(kit::NowMs()); }

// Given for all three log sinks of the protocol object, so its messages are discarded.
void Quiet(std::string) {}

}  // namespace

// protocol_ is created here and deleted in the destructor.
Component::Component(UartComponent *uart, uint8_t address)
    : uart_(uart), address_(address), protocol_(new ProtocolV25(Quiet, Quiet, Quiet)) {
    // Stored once so Arm can install it as the one-shot handler.
    analogHandler_ = [this](std::vector<uint8_t> &response) { HandleReadAnalogInformationResponse(response); };
}

Component::~Component() { delete protocol_; }

void Component::RegisterAnalogCallback(std::function<void(AnalogInformation &)> callback) {
    analogCallbacks_.push_back(std::move(callback));
}

// Prepares for exactly one reply. The timeout is measured from this call, and the buffer restarts
// at index 0.
void Component::Arm() {
    nextResponseHandler_ = analogHandler_;
    requestOutstanding_ = true;
    lastReceive_ = Millis();
    rawDataIndex_ = 0;
}

// At most one queued sensor update runs per call, and the call returns while more remain, so UART
// bytes wait until the queue is empty.
void Component::Loop() {
    if (sensorUpdateQueue_.size() != 0) {
        std::function<void()> update = sensorUpdateQueue_.front();
        sensorUpdateQueue_.pop();
        update();
    }
    if (sensorUpdateQueue_.size() != 0) return;

    // Nothing asked: what arrives is thrown away.
    if (!requestOutstanding_ && uart_->available() != 0) {
        uint8_t byte;
        while (uart_->available() != 0) uart_->read_byte(&byte);
    }

    const uint32_t now = Millis();
    // The timeout ends a request only while no bytes are pending. Bytes that arrive reset
    // lastReceive_ below and keep the request open.
    if (requestOutstanding_ && now - lastReceive_ >= responseTimeout_ && uart_->available() == 0) {
        requestOutstanding_ = false;
        rawDataIndex_ = 0;
        return;
    }
    if (uart_->available() == 0 || !requestOutstanding_) return;
    lastReceive_ = now;

    while (uart_->available() != 0) {
        uart_->read_byte(&rawData_[rawDataIndex_]);
        // A first byte other than '~' abandons the whole request instead of waiting for a later
        // SOI.
        if (rawDataIndex_ == 0 && rawData_[rawDataIndex_] != '~') {
            requestOutstanding_ = false;
            rawDataIndex_ = 0;
            return;
        }
        // The CR is counted in the length passed on, so the frame runs from '~' through CR.
        if (rawData_[rawDataIndex_] == '\r') {
            ProcessResponseFrame(rawData_, static_cast<uint8_t>(rawDataIndex_ + 1));
            requestOutstanding_ = false;
            rawDataIndex_ = 0;
            return;
        }
        // A frame that would fill the buffer without a CR is dropped, and the request ends.
        if (rawDataIndex_ + 1 >= kMaxDataLen) {
            requestOutstanding_ = false;
            rawDataIndex_ = 0;
            return;
        }
        rawDataIndex_++;
    }
}

void Component::ProcessResponseFrame(uint8_t *frameBytes, uint8_t frameLength) {
    std::vector<uint8_t> response(frameBytes, frameBytes + frameLength);
    // The handler is cleared after one frame, so a later frame reaches no handler until Arm is
    // called again.
    if (nextResponseHandler_ != nullptr) nextResponseHandler_(response);
    nextResponseHandler_ = nullptr;
}

void Component::HandleReadAnalogInformationResponse(std::vector<uint8_t> &response) {
    AnalogInformation info;
    if (!protocol_->ProcessReadAnalogInformationResponse(address_, response, info)) return;
    // Callbacks run in registration order, and only when the protocol parse succeeds.
    for (size_t i = 0; i < analogCallbacks_.size(); i++) analogCallbacks_[i](info);
}

}  // namespace pace
