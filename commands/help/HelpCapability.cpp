#include "commands/help/HelpCapability.h"

#include <cstring>

void HelpCtrlRecords::fillSupported()
{
    std::memset(staticInfo, 0xFF, sizeof staticInfo);
    std::memset(staticMask, 0xFF, sizeof staticMask);
    std::memset(dynamicInfo, 0xFF, sizeof dynamicInfo);
    std::memset(dynamicMask, 0, sizeof dynamicMask);
    std::memset(propCurrent, 0xFF, sizeof propCurrent);
    std::memset(propPopulated, 0xFF, sizeof propPopulated);
    std::memset(propModifiable, 0xFF, sizeof propModifiable);
    std::memset(autoCfg, 0xFF, sizeof autoCfg);
    std::memset(autoCfgExtra, 0xFF, sizeof autoCfgExtra);
    std::memset(snapdump, 0xFF, sizeof snapdump);
    std::memset(platformSecurity, 0xFF, sizeof platformSecurity);
}


bool helpCapable(const HelpCtrlRecords& records, int test)
{
    const HelpTerms t(records);
    switch (test) {
    // Controller properties: the show test reads the populated record, the
    // set test the modifiable one.
    case 1: return t.P(28);
    case 2: return t.M(28);
    case 3: return t.P(29);
    case 4: return t.M(29);
    case 5: return t.P(31);
    case 6: return t.M(31);
    case 7: return t.P(30);
    case 8: return t.M(30);
    case 9: return t.P(32);
    case 10: return t.M(32);
    case 11: return t.P(12, 0x04);
    case 12: return t.M(12, 0x04);
    case 13: return t.P(13, 0x04);
    case 14: return t.M(13, 0x04);
    case 15: return t.P(14, 0x02);
    case 16: return t.M(14, 0x02);
    case 17: return t.P(14, 0x08);
    case 18: return t.M(14, 0x08);
    case 19: return t.P(40);
    case 20: return t.M(40);
    case 21: return t.P(41);
    case 22: return t.M(41);
    case 23: return t.P(33);
    case 24: return t.M(33);
    case 25: return t.P16(24) || t.P16(26);
    case 26: return t.M16(24) || t.M16(26);
    case 27: return t.P(36);
    case 28: return t.M(36);
    case 29: return t.P16(34);
    case 30: return t.M16(34);
    case 31: return t.P(14, 0x30);
    case 32: return t.M(14, 0x30);
    case 33: return t.P(13, 0x30);
    case 34: return t.M(13, 0x30);
    case 35: return t.P(14, 0x80);
    case 36: return t.M(14, 0x80);
    case 37: return t.P(13, 0x40);
    case 38: return t.M(13, 0x40);
    case 39: return t.P(12, 0x40);
    case 40: return t.M(12, 0xC0);
    case 41: return t.P(12, 0x01);
    case 42: return t.M(12, 0x01);
    case 43: return t.P(12, 0x20);
    case 44: return t.M(12, 0x20);
    case 45: return t.P(13, 0x02);
    case 46: return t.M(13, 0x02);
    case 47: return t.P(12, 0x02);
    case 48: return t.M(12, 0x02);
    case 49: return t.P(15, 0x40);
    case 50: return t.M(15, 0x40);
    case 51: return t.P(12, 0x08);
    case 52: return t.M(12, 0x08);
    case 53: return t.P(12, 0x10);
    case 54: return t.M(12, 0x10);
    case 55: return t.S(128, 0x08);
    case 56: return t.P(93);
    case 57: return t.M(93);
    case 58: return t.P(14, 0x40);
    case 59: return t.M(14, 0x40);
    case 60: return t.P(15, 0x01);
    case 61: return t.M(15, 0x01);
    case 62: return t.P(126);
    case 63: return t.M(126);
    case 64: return t.P(94);
    case 65: return t.M(94);
    case 66: return t.P(14, 0x01);
    case 67: return t.M(14, 0x01);
    case 68: return t.P(15, 0x08);
    case 69: return t.M(15, 0x08);
    case 70: return t.M(16, 0x18);
    case 71: return t.P(15, 0x10);
    case 72: return t.M(15, 0x10);
    case 73: return t.P(15, 0x20);
    case 74: return t.M(15, 0x20);
    case 75: return t.P(16, 0x04);
    case 76: return t.P(15, 0x06);
    case 77: return t.M(15, 0x06);
    case 78: return t.P(16, 0x01);
    case 79: return t.M(16, 0x01);
    case 80: return t.P16(128);
    case 81: return t.M16(128);
    // Snapdumps.
    case 82: return t.S(130, 0x08);
    case 83: return t.S(130, 0x08) && t.D(14, 0x08);
    case 84: return t.S(130, 0x08) && t.D(14, 0x02);
    case 85: return t.S(130, 0x08) && t.D(14, 0x04);
    case 86: return t.P(92, 0x03);
    case 87: return t.M(92, 0x03);
    case 88: return t.S(128, 0x10);
    // Auto-configuration.
    case 89: return t.A1();
    case 90: return t.A2();
    case 91: return t.S(152, 0x08);
    case 92: return t.S(127, 0x20);
    case 93: return t.S(131, 0x80);
    case 94: return t.P(37);
    case 95: return t.M(37);
    case 96: return t.P(130);
    case 97: return t.M(130);
    case 98: return t.P(131);
    case 99: return t.M(131);
    // Security keys.
    case 100: return t.I(125, 0xC0);
    case 101: return t.S(126, 0x03);
    case 102: return t.S(126, 0x08);
    case 103: return t.S(126, 0x04);
    case 104: return t.S(125, 0x01);
    case 105: return t.S(134, 0x08);
    case 106: return t.S(128, 0x40);
    case 107: return t.S(128, 0x80);
    case 108: return t.S(124, 0x08);
    case 109: return t.S(127, 0x40);
    case 110: return t.S(133, 0x02);
    // Platform security.
    case 113: return t.S(127, 0x10);
    case 114: return t.S(127, 0x10) && t.Y(12, 0x01);
    case 115: return t.S(127, 0x10) && t.Y(12, 0x02);
    case 116: return t.S(127, 0x10) && t.Y(12, 0x08);
    case 117: return t.S(127, 0x10) && t.Y(12, 0x04);
    // Configuration, virtual drives, drive groups and drives.
    case 118: return t.S16(218);
    case 119: return t.S16(218) && t.I(116, 0x01);
    case 120: return t.S16(218) && t.S(127, 0x02);
    case 121: return t.S16(218) && t.S(144, 0x30);
    case 122: return t.S16(218) && t.S(146, 0x01);
    case 123: return t.S(144, 0x40);
    case 124: return t.S(132, 0x10);
    case 125: return t.S(132, 0x20);
    case 126: return t.S(129, 0x01);
    case 127: return t.S(144, 0x02);
    case 128: return t.S(144, 0x01);
    case 129: return t.S(144, 0x08);
    case 130: return t.S16(218) && t.S(125, 0x01);
    case 131: return t.S(128, 0x01);
    case 132: return t.S(124, 0x02);
    case 133: return t.S(124, 0x04);
    case 134: return t.S(153, 0x04);
    case 135: return t.S16(218) && t.S(152, 0x01);
    case 136: return t.S16(218) && t.S(152, 0x02);
    case 137: return t.S16(218) && t.S(152, 0x04);
    case 138: return t.S16(218) && t.S(153, 0x08);
    case 139: return t.S16(218) && t.S(153, 0x10);
    case 140: return t.S16(218) || t.S16(240) || t.S16(242);
    case 141: return t.S16(232) || t.S16(234);
    case 142: return t.S16(218) && t.S(153, 0x20);
    case 143: return t.S(132, 0x02);
    case 144: return t.S(154, 0x02);
    // Energy pack, PHYs, spin-up, functions and keys.
    case 145: return t.S(130, 0x20);
    case 146: return t.S(130, 0x80) || t.S(131, 0x04);
    case 147: return t.I(131, 0x03);
    case 148: return t.S(131, 0x08);
    case 149: return t.S32(152, 0x18000);
    case 150: return t.S(134, 0x02);
    case 151: return t.S(134, 0x04);
    case 152: return t.S(134, 0x01);
    case 153: return t.S(133, 0x80);
    default: return false;
    }
}
