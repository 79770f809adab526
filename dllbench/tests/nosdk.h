// A DVR SDK that is not installed: what the bench meets on most machines.
#pragma once
#include "dvrlink.h"

namespace bench {

class NoSdk : public IDvrSdk {
public:
    bool Available() const override { return false; }
    int Init() override { return 0; }
    int Login(const QByteArray &, quint16, const QByteArray &, const QByteArray &) override { return -1; }
    int SerialStart(int, int, DvrSerialDataCallback, unsigned int) override { return -1; }
    int SerialSend(int, int, const QByteArray &) override { return 0; }
    int SerialStop(int) override { return 0; }
    int Logout(int) override { return 0; }
};

}  // namespace bench
