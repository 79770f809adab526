// The acquisition page's real-time values: analog (0x4200) and switch
// (0x4300) replies into the collection grid. The first page on the
// console's registry; the page's buttons and other words come with it.
#pragma once
#include "consolecore.h"

namespace console {

class AcquisitionPage : public IPage {
public:
    bool Attach(ConsoleCore &core) override;
    // Row 1 names the count; rows 2.. hold channel number and value.
    static bool DecodeValues(ui::TextGrid &grid, const QByteArray &frame, int width, const QString &countName);
};

}  // namespace console
