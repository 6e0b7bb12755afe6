// What a firmware finds in on-chip memory. tests/system/test_secure_boot.py runs it and compares the digest.
#include <cstdio>

#include "cal/i2c/i2c_bus.h"
#include "cc/text.h"
#include "libzelt/boot/init_system.h"
#include "libzelt/crypto/digest.h"
#include "soc/register.h"
#include "tests/target/support/target_test.h"

TARGET_TEST(MasterSecretLiesAtItsAddressWithItsDigest) {
    CalI2CInit(0);
    bool fromChip = false;
    zelt::init_system(zelt::system_type_t::tovra, fromChip);
    CHECK(fromChip);

    const cc::ByteView area = cc::bytesAt(soc::pointerAt(0x28000), 64);
    const std::string digest = cc::toHex(zelt::crypto::sha256({area.first(32)}));
    CHECK_EQ(cc::toHex(area.last(32)), digest);
    std::printf("digest of the master secret: %s\n", digest.c_str());
}
