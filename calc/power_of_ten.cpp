#include "calc/power_of_ten.h"

namespace cecalc {

// Every entry is the extended value nearest to the exact power of ten, ties
// to even. The unit tests check every entry against MPFR's correctly rounded
// power (and, on x87, the C library's strtold). Entries up to 10^27 are exact
// (5^27 < 2^64).
#if CECALC_PORTABLE_EXTENDED

// No literal gives an x87 extended value where long double is another format,
// so the entries are their bit patterns: sign and exponent, significand.
#define E(sign_exponent, significand) Extended::FromBits({sign_exponent, significand})

// The units' bit patterns are in the header.
const Extended kPowerOfTenUnits[kUnitsMaxExclusive] = {
#define U(i) Extended::FromBits(kPowerOfTenUnitBits[i])
    U(0),  U(1),  U(2),  U(3),  U(4),  U(5),  U(6),  U(7),  U(8),  U(9),  U(10),
    U(11), U(12), U(13), U(14), U(15), U(16), U(17), U(18), U(19), U(20), U(21),
    U(22), U(23), U(24), U(25), U(26), U(27), U(28), U(29), U(30), U(31),
#undef U
};

// Entry 0 is never read (see below).
const Extended kPowerOfTenSteps[kStepsMaxExclusive] = {
    E(0x3FFF, 0x8000000000000000),  // 10^0
    E(0x4069, 0x9DC5ADA82B70B59E),  // 10^32
    E(0x40D3, 0xC2781F49FFCFA6D5),  // 10^64
    E(0x413D, 0xEFB3AB16C59B14A3),  // 10^96
    E(0x41A8, 0x93BA47C980E98CE0),  // 10^128
    E(0x4212, 0xB616A12B7FE617AA),  // 10^160
    E(0x427C, 0xE070F78D3927556B),  // 10^192
    E(0x42E7, 0x8A5296FFE33CC930),  // 10^224
    E(0x4351, 0xAA7EEBFB9DF9DE8E),  // 10^256
    E(0x43BB, 0xD226FC195C6A2F8C),  // 10^288
    E(0x4426, 0x81842F29F2CCE376),  // 10^320
    E(0x4490, 0x9FA42700DB900AD2),  // 10^352
    E(0x44FA, 0xC4C5E310AEF8AA17),  // 10^384
    E(0x4564, 0xF28A9C07E9B09C59),  // 10^416
    E(0x45CF, 0x957A4AE1EBF7F3D4),  // 10^448
    E(0x4639, 0xB83ED8DC0795A262),  // 10^480
};

const Extended kPowerOfTenLarge[kLargeMaxExclusive] = {
    E(0x3FFF, 0x8000000000000000),  // 10^0
    E(0x46A3, 0xE319A0AEA60E91C7),  // 10^512
    E(0x4D48, 0xC976758681750C17),  // 10^1024
    E(0x53ED, 0xB2B8353B3993A7E4),  // 10^1536
    E(0x5A92, 0x9E8B3B5DC53D5DE5),  // 10^2048
    E(0x6137, 0x8CA554C020A1F0A6),  // 10^2560
    E(0x67DB, 0xF9895D25D88B5A8B),  // 10^3072
    E(0x6E80, 0xDD5DC8A2BF27F3F8),  // 10^3584
    E(0x7525, 0xC46052028A20979B),  // 10^4096
    E(0x7BCA, 0xAE3511626ED559F0),  // 10^4608
};

#undef E

#else

// The compilers round decimal literals correctly.

const Extended kPowerOfTenUnits[kUnitsMaxExclusive] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L,
    1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L,
    1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L,
};

// A zero digit of n in base 16 means no multiplication at all, so entry 0 is
// never read; it holds 1 to keep the identity steps[k] = 10^(32k).
const Extended kPowerOfTenSteps[kStepsMaxExclusive] = {
    1e0L,   1e32L,  1e64L,  1e96L,  1e128L, 1e160L, 1e192L, 1e224L,
    1e256L, 1e288L, 1e320L, 1e352L, 1e384L, 1e416L, 1e448L, 1e480L,
};

// large[k] = 10^(512k); entry 0 likewise never read.
const Extended kPowerOfTenLarge[kLargeMaxExclusive] = {
    1e0L, 1e512L, 1e1024L, 1e1536L, 1e2048L, 1e2560L, 1e3072L, 1e3584L, 1e4096L, 1e4608L,
};

#endif

}  // namespace cecalc
