// Numbers typed into the console's boxes, from the far ends of what a text
// can say: each is refused with a message or taken within its field, never
// carried into arithmetic that overflows (the sanitizer build runs this).
#include "pagesfixture.h"

using namespace contest;

namespace {

const char *const kExtremes[] = {
    "9223372036854775807", "-9223372036854775808", "9223372036854775808", "18446744073709551615",
    "99999999999999999999", "0x7FFFFFFFFFFFFFFF", "0xFFFFFFFFFFFFFFFF", "0x8000000000000000", "2147483647",
    "-2147483648", "4294967296", "-1", "0", "1e308", "-1e308", "inf", "nan", "", "abc",
};

TEST(BoxLimits, NumberOrStaysWithinAnInt) {
    for (const char *text : kExtremes) {
        const int v = console::NumberOr(QLatin1String(text), -7);
        qint64 wide = 0;
        if (console::ReadNumber(QLatin1String(text), wide) && wide >= INT_MIN && wide <= INT_MAX) {
            EXPECT_EQ(v, wide) << text;
        } else {
            EXPECT_EQ(v, -7) << text;
        }
    }
}

TEST(BoxLimits, AddressIntervalAndPacketBoxesSendOrSayWhy) {
    for (const char *text : kExtremes) {
        PagesConsole c;
        c.st().boxes.address = QLatin1String(text);
        c.st().boxes.interval = QLatin1String(text);
        c.st().boxes.packetSize = QLatin1String(text);
        c.st().boxes.packetInterval = QLatin1String(text);
        c.core->AddressChanged();
        c.basic->EdtAddressNew = QLatin1String(text);
        c.basic->SetAddress();
        for (int i = 0; i < 100 && (c.pause().IsActive() || c.packet().IsActive()); ++i) {
            if (c.pause().IsActive()) c.pause().Fire();
            if (c.packet().IsActive()) c.packet().Fire();
        }
        EXPECT_NE(c.tcp.writes.isEmpty(), c.prompts.Messages().isEmpty()) << text << ": sent, or a message why not";
    }
}

TEST(BoxLimits, ScaledTableValuesOutOfReachAreRefused) {
    for (const char *text : kExtremes) {
        PagesConsole c;
        ui::TextGrid &g = c.grid();
        g.SetRowCount(std::max(3, g.RowCount()));
        g.SetCell(2, 1, QString());
        g.SetCell(2, 2, QLatin1String(text));
        c.st().TableScale = 100;
        const QString info = c.params->TableWriteInfo();
        bool num = false;
        const double d = QString::fromLatin1(text).trimmed().toDouble(&num);
        if (!*text) continue;  // an empty cell ends the list: nothing to send
        if (num && std::isfinite(d) && std::fabs(d) <= 9e16) {
            EXPECT_FALSE(info.isEmpty()) << text;
        } else {
            EXPECT_TRUE(info.isEmpty()) << text;
            ASSERT_EQ(c.prompts.Messages().size(), 1) << text;
        }
    }
}

}  // namespace
