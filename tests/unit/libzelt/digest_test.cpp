#include "libzelt/crypto/digest.h"

#include <gmock/gmock.h>

#include <string>

#include "cc/text.h"

namespace zelt::crypto {
namespace {

byte_view text(const std::string& characters) {
    return {reinterpret_cast<const std::uint8_t*>(characters.data()), characters.size()};
}

// The expected keys are what `openssl kdf -kdfopt digest:SHA256 ... PBKDF2` derives from the same inputs. The
// passwords of 64 and 65 bytes lie on either side of the length from which HMAC hashes its key first.
TEST(Pbkdf2, DerivesTheKeysOfAnotherImplementation) {
    const struct {
        std::string password;
        std::string salt;
        unsigned iterations;
        std::string key;
    } cases[] = {
        {"password", "salt", 1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password", "salt", 4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
        {std::string(64, 'k'), "salt", 2, "a858736c1761ff7ff75351b00e8314761c199f7cc28eea967495340c34228e87"},
        {std::string(65, 'k'), "salt", 2, "ddff3f4befbd87f443c0d32abcea246f26aa533be46caa8829e6dba1e8566728"},
        {std::string(100, 'k'), "salt", 10000, "58ed9648181b735942788a60b2dafa502e6758588a23ba502cfa6bba83940207"},
    };
    for (const auto& [password, salt, iterations, key] : cases) {
        bytes derived(key.size() / 2);
        pbkdf2_sha256(text(password), text(salt), iterations, derived);
        EXPECT_EQ(cc::toHex(derived), key) << password.size() << " bytes of password, " << iterations << " iterations";
    }
}

}  // namespace
}  // namespace zelt::crypto
