// The driver of the secure element, on the real I2C driver, against the model of the chip.
#include "libzelt/core/text.h"
#include "libzelt/crypto/key_area.h"
#include "libzelt/element/master_key.h"
#include "libzelt/element/premaster.h"
#include "libzelt/pki/pkey.h"
#include "sim/devices/secure_element.h"
#include "sim/devices/tag_block.h"
#include "tests/unit/libzelt/support.h"
#include "tests/unit/support/i2c_board.h"

namespace zelt {
namespace {

using test::fixtureKey;
using testing::HasSubstr;
using Core = sim::SecureElementCore;

constexpr std::uint8_t address = 0xC0;

// The chip holds the same authorisation key that open() gives the driver. The private key is a
// fixed pattern, which keeps the derived secret reproducible.
Core::Settings personalised(Core::Variant variant = Core::Variant::Atecc608B,
                            Core::EcdhOutput output = Core::EcdhOutput::Encrypted) {
    Core::Personalisation keys{.authorizationKey = fixtureKey("authkey"), .ecdhOutput = output};
    keys.privateKey.fill(7);
    return {.variant = variant, .personalisation = keys};
}

// Puts the driver on a simulated chip. A test calls fit() first and open() second, since opening
// already talks to the chip. The element is declared after the bus and the chip, so it is
// destroyed before either of them.
struct SecureElement : testing::Test {
    void fit(const Core::Settings& settings) { board.controller0.bus().attach(chip.emplace(board.machine, settings)); }

    // May be called again within a test: emplace replaces the earlier driver. It raises an error
    // when the chip does not respond properly.
    keystorage& open() {
        premaster_key().set(fixtureKey("premaster"));
        element.emplace(bus, address).set_authkey(fixtureKey("authkey"));
        return *element;
    }

    static bool master_is_right() {
        return master_secret().present() && std::ranges::equal(master_secret().key(), fixtureKey("master"));
    }

    test::I2cBoard board;
    osa_i2cbus_impl bus{cal::CalGetI2CBus(0)};
    std::optional<sim::SecureElement> chip;
    std::optional<keystorage> element;
    test::ZeltLog log;
};

TEST(AtcaPacket, HasTheCrcOfTheDataSheet) {
    // The second byte, 7, counts itself and the six bytes after it, of which the last two are the
    // CRC.
    EXPECT_THAT(atca_cbuf(atca_opcode::random, 0, 0).packet(), testing::ElementsAre(3, 7, 0x1B, 0, 0, 0, 0x24, 0xCD));
    // The count of 4 ends the response before the 0xFF, so surplus bytes that were read do no
    // harm.
    EXPECT_TRUE(atca_response::is_valid(bytes{4, 0x11, 0x33, 0x43, 0xFF}));
    // Longer than what was read, too short to hold a status, and a CRC that does not match.
    for (const bytes& refused : {bytes{5, 0x11, 0x33, 0x43}, bytes{3, 0x11, 0x33, 0x43}, bytes{4, 0x11, 0x33, 0x42}}) {
        EXPECT_FALSE(atca_response::is_valid(refused)) << hexd(refused);
    }
}

TEST_F(SecureElement, DerivesThePremasterAndAuthorisationKeysThatAFactoryComputes) {
    const sim::TagBlock tag(board.machine, 0x0102030405060708);
    compute_premaster_key();
    EXPECT_TRUE(std::ranges::equal(premaster_key().key(), fixtureKey("premaster")));
    EXPECT_EQ(derive_authorization_key(), fixtureKey("authkey"));
}

TEST_F(SecureElement, LeavesNoPremasterKeyWhenTheTagBlockIsSilent) {
    const sim::TagBlock tag(board.machine, std::nullopt);
    // A key left from earlier must be cleared by the failed computation, not kept, so one is
    // planted first.
    premaster_key().set(fixtureKey("premaster"));
    compute_premaster_key();
    EXPECT_FALSE(premaster_key().present());
    EXPECT_FALSE(derive_master_key(nullptr));
    EXPECT_EQ(system_name, "device-zero");
}

struct ChipKind {
    Core::Variant variant;
    Core::EcdhOutput output;
    const char* name;
};

// Joins the chip fixture with a parameter, so the test below runs once for each row of the table.
struct EveryChip : SecureElement, testing::WithParamInterface<ChipKind> {};

TEST_P(EveryChip, GivesTheMasterSecretThatAFactoryComputes) {
    fit(personalised(GetParam().variant, GetParam().output));
    // The derivation has to run first, because the second operand only inspects the global secret
    // that it leaves behind.
    EXPECT_TRUE(derive_master_key(&open()) && master_is_right()) << *log.text;
    EXPECT_EQ(element->describe(),
              std::string("Atmel ") + GetParam().name + " at 0xc0: opened, configured, personalized");
    element->dev().sleep();
    EXPECT_TRUE(chip->asleep());
}

// Each row pairs a chip variant with a different form of ECDH output, and all three must lead to
// the same master secret.
INSTANTIATE_TEST_SUITE_P(, EveryChip,
                         testing::Values(ChipKind{Core::Variant::Atecc608B, Core::EcdhOutput::Encrypted, "ATECC608B"},
                                         ChipKind{Core::Variant::Atecc608A, Core::EcdhOutput::Clear, "ATECC608A"},
                                         ChipKind{Core::Variant::Atecc508A, Core::EcdhOutput::NextSlot, "ATECC508A"}));

TEST_F(SecureElement, DescribesAChipThatStoppedAnsweringAsNone) {
    fit(personalised());
    open();
    // The chip fails only after it was opened, so describe() has to catch the error and log it
    // instead of letting it out.
    chip->hangs = true;
    EXPECT_EQ(element->describe(), "No crypto chip");
    EXPECT_THAT(*log.text, HasSubstr("Caught error '"));
}

TEST_F(SecureElement, RidesOutPassingFaults) {
    fit(personalised());
    open();
    // Four ECC faults in a row are survived while fetching the key, and one garbled response while
    // deriving the secret. The log must name both, which shows that the faults really occurred.
    chip->core().eccFaults = 4;
    static_cast<void>(element->master_key());
    chip->garbledResponses = 1;
    EXPECT_TRUE(derive_master_key(&*element) && master_is_right());
    EXPECT_THAT(*log.text, testing::AllOf(HasSubstr("ECC_FAULT"), HasSubstr("atca_check_resp failed")));
}

TEST_F(SecureElement, GivesNoMasterSecretToAnotherProcessor) {
    fit(personalised());
    // An empty key replaces the right one after opening, so the chip is sound and only the
    // authorisation fails.
    open().set_authkey(secret_key());
    // Planting the right secret beforehand shows that a failed derivation removes it; otherwise a
    // stale secret would pass for a fresh one.
    master_secret().set(fixtureKey("master"));
    EXPECT_FALSE(derive_master_key(&*element));
    EXPECT_FALSE(master_secret().present());
}

TEST_F(SecureElement, DoesNotOpenWhenAbsentOrFaulty) {
    EXPECT_THROW(open(), error);
    fit(personalised());
    chip->core().generatorBroken = true;
    EXPECT_RAISES(open(), "unexpected SelfTest error 1");
    // The earlier fault is still set, but a hanging chip cannot report it, so a plain error is all
    // that is expected.
    chip->hangs = true;
    EXPECT_THROW(open(), error);
    EXPECT_THAT(*log.text, testing::AllOf(HasSubstr("Cannot send to I2C bus"), HasSubstr("Incomplete receive")));
}

TEST_F(SecureElement, CountsNoEntropyFromAFailingChip) {
    fit(personalised());
    open().register_entropy();
    const auto harvest = [](std::size_t wanted) {
        bytes output(wanted);
        // The odd starting value reveals a hook that returns without setting the length.
        std::size_t produced = 99;
        // The context is null, so the hook relies on the element that register_entropy() recorded.
        // It returns 0 even when it has nothing, because the TLS library treats any other result
        // as a failure of the whole gathering.
        EXPECT_EQ(keystorage::entropy_hook(nullptr, output.data(), wanted, &produced), 0);
        return produced;
    };
    EXPECT_EQ(harvest(16), 16U);
    // One call yields at most 32 bytes, and the caller learns of the shortfall through the
    // produced length.
    EXPECT_EQ(harvest(64), 32U);
    chip->core().generatorBroken = true;
    EXPECT_EQ(harvest(32), 0U);
}

TEST_F(SecureElement, SignsThroughTheTlsLibraryAndCarriesErrorsAroundIt) {
    fit(personalised());
    pkeyif& key = open().master_key();
    srequest request(test::fixture("plain.csr"));
    certificate placeholder;
    placeholder.subject[certificate::whole_name] = "CN=null";
    const auto issue = [&] { return key.sign(request, certificate::type::end_entity, placeholder, ""); };

    // A single fault during the signature must be retried without the caller noticing.
    chip->core().eccFaults = 1;
    const certificate issued = issue();
    const mbedtls_x509_crt& parsed = *issued.crt();
    // The signature covers the to-be-signed part alone, not the whole certificate, so the digest
    // is taken over just those bytes.
    const crypto::digest digest = crypto::sha256({{parsed.tbs.p, parsed.tbs.len}});
    EXPECT_EQ(
        mbedtls_pk_verify(key.pk(), MBEDTLS_MD_SHA256, digest.data(), digest.size(), parsed.sig.p, parsed.sig.len), 0);

    // The leak checker sees it if the exception unwinds through the library.
    element->set_authkey(secret_key());
    EXPECT_RAISES(issue(), "authorization failed");
}

}  // namespace
}  // namespace zelt
