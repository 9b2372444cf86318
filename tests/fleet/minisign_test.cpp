// Signatures in minisign's format: golden files made by minisign 0.11 verify here and ours are
// byte for byte what minisign makes with the same key; the real minisign verifies what we sign
// and signs with the keys we make; every tampering is refused with its reason.
#include "fleet/minisign.h"
#include "fleet/minisign_run_support.h"

#include "temp_dir.h"

#include "fleet/case_name.h"

#include <gtest/gtest.h>

namespace qorlum::fleet {
namespace {

using test::read_text;
using test::run_minisign;
using test::write_text;

// The macro is wrapped in a path before the slash, so the slash joins path parts; two plain string
// literals could not be joined that way.
const std::filesystem::path golden = std::filesystem::path(QORLUM_TEST_DATA) / "fleet";

// The span is a view of the string's bytes and copies nothing, so the string must outlive it.
// Passing a temporary, as in bytes_of(read_text(...)), works only because the temporary lives
// until the end of the full expression, which contains the whole verify or sign call.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The check is EXPECT and not ASSERT because gtest's fatal assertions need a function returning
// void. After a failed parse std::get throws, so the calling test still ends as failed instead of
// going on with an empty key.
public_key golden_public() {
    auto key = parse_public_key(read_text(golden / "golden.pub"));
    EXPECT_FALSE(error_of(key));
    return std::get<public_key>(key);
}

// Null stands where the password callback goes: golden.key is not encrypted, so there is no
// password to ask for.
secret_key golden_secret() {
    auto key = parse_secret_key(read_text(golden / "golden.key"), nullptr);
    // The streamed text is evaluated only when the check fails, so std::get<fleet_error> is not
    // reached while the result holds a key.
    EXPECT_FALSE(error_of(key)) << std::get<fleet_error>(key).what;
    return std::get<secret_key>(key);
}

// gtest builds a new fixture object for each test, so tests do not share a temp_dir and may reuse
// file names such as m.json.
class Minisign : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test here makes or uses a
    // key after a failed fleet_init.
    void SetUp() override { ASSERT_TRUE(fleet_init()); }
    void need_minisign() {
        if (test::minisign_program().empty()) {
            GTEST_SKIP() << "minisign is not installed (Debian: minisign)";
        }
    }
    qorlum::test::temp_dir tmp;
};

TEST_F(Minisign, GoldenSignaturesOfBothFormsVerify) {
    const std::string message = read_text(golden / "golden.txt");
    // Both forms go through the same call, as verify_message learns the form from the signature
    // file itself. The prehashed form signs a BLAKE2b hash of the message, the legacy form the
    // message itself. Each pair deduces to two const char pointers, which the list needs to have
    // one element type.
    for (const auto& [file, comment] : {std::pair{"golden.txt.minisig", "golden prehashed"},
                                        std::pair{"golden.txt.legacy.minisig", "golden legacy"}}) {
        auto got = verify_message(golden_public(), bytes_of(message), read_text(golden / file));
        ASSERT_FALSE(error_of(got)) << file << ": " << std::get<fleet_error>(got).what;
        // On success the result holds the trusted comment without its "trusted comment: " prefix,
        // so a caller can use text that the signature covers.
        EXPECT_EQ(std::get<std::string>(got), comment);
    }
}

TEST_F(Minisign, OurSignatureIsMinisignsOwnByteForByte) {
    // Ed25519 is deterministic: the same key, file and comments give the same signature file.
    const std::string message = read_text(golden / "golden.txt");
    // The trusted comment is passed before the untrusted one. Swapping them would still give a
    // well-formed file, but this comparison would fail, as it would for any difference in
    // prefixes, line ends or base64.
    EXPECT_EQ(
        sign_message(golden_secret(), bytes_of(message), "golden prehashed", "golden untrusted"),
        read_text(golden / "golden.txt.minisig"));
}

TEST_F(Minisign, KeyFilesReadBackAndTheIdIsMinisigns) {
    const key_pair kp = generate_key_pair();
    auto pub = parse_public_key(public_key_file(kp.pub));
    ASSERT_FALSE(error_of(pub));
    EXPECT_EQ(std::get<public_key>(pub).key, kp.pub.key);
    EXPECT_EQ(std::get<public_key>(pub).id, kp.pub.id);
    // The key line alone, as minisign -P takes it.
    EXPECT_FALSE(error_of(parse_public_key(public_key_line(kp.pub))));
    // minisign names its key in the public key file's comment by the same text.
    const std::string file = read_text(golden / "golden.pub");
    // The newline closes the match, so the id has to be the whole rest of the line; an id cut
    // short would not be found.
    EXPECT_NE(file.find("minisign public key " + key_id_text(golden_public().id) + "\n"),
              std::string::npos);

    // No password gives an unencrypted file, which must then read back without a callback.
    auto plain =
        parse_secret_key(secret_key_file(kp.secret, std::nullopt, interactive_cost()), nullptr);
    ASSERT_FALSE(error_of(plain));
    EXPECT_EQ(std::get<secret_key>(plain).key, kp.secret.key);
}

TEST_F(Minisign, DamagedSecretKeyIsRefused) {
    // A changed byte in the key of an unencrypted file, with our checksum and with the zero
    // checksum minisign -W writes: the seed no longer makes the public key the file holds.
    for (const std::string& file :
         {secret_key_file(golden_secret(), std::nullopt, interactive_cost()),
          read_text(golden / "golden.key")}) {
        std::string damaged = file;
        // The 90 counts base64 characters from the start of the second line. Character 90 holds
        // bits 540 to 545, which lie in bytes 67 and 68 of the decoded data. In minisign's layout
        // the 64-byte key starts at byte 62 with its seed, so the change falls in the seed and
        // leaves the header and key id alone.
        const auto at = damaged.find('\n') + 1 + 90; // inside the key's base64
        // Whatever stood there, the new character differs from it and is still valid base64, so
        // the line decodes and the refusal has to come from the check of its content.
        damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
        auto got = parse_secret_key(damaged, nullptr);
        ASSERT_TRUE(error_of(got));
        EXPECT_EQ(std::get<fleet_error>(got).what, "the secret key file is damaged");
    }
    // A public key file has the same outer shape, a comment line and a base64 line, but must not
    // be taken for a secret key.
    EXPECT_TRUE(error_of(parse_secret_key(read_text(golden / "golden.pub"), nullptr)));
}

TEST_F(Minisign, EncryptedSecretKeyNeedsItsPassword) {
    const key_pair kp = generate_key_pair();
    // The cost goes in only here. The file format stores it beside the salt, which is why
    // parse_secret_key below needs just the file and the password.
    const std::string file = secret_key_file(kp.secret, "a good password", interactive_cost());
    EXPECT_EQ(secret_key_encrypted(file), true);
    EXPECT_EQ(file.find(public_key_line(kp.pub)), std::string::npos);
    auto right =
        parse_secret_key(file, [] { return std::optional<std::string>("a good password"); });
    ASSERT_FALSE(error_of(right));
    EXPECT_EQ(std::get<secret_key>(right).key, kp.secret.key);
    // A wrong password has its own reason, different from the damaged-file one above, so the user
    // knows to try again.
    auto wrong = parse_secret_key(file, [] { return std::optional<std::string>("not it"); });
    ASSERT_TRUE(error_of(wrong));
    EXPECT_EQ(std::get<fleet_error>(wrong).what, "wrong password for the secret key");
    // An empty optional from the callback means that no password was given; this must end in an
    // error, not in an attempt with an empty password.
    auto none = parse_secret_key(file, [] { return std::optional<std::string>(); });
    EXPECT_TRUE(error_of(none));
}

TEST_F(Minisign, MinisignVerifiesWhatWeSign) {
    need_minisign();
    const key_pair kp = generate_key_pair();
    const std::string message = "{\"sequence\": 7}\n";
    write_text(tmp.path() / "m.json", message);
    write_text(tmp.path() / "k.pub", public_key_file(kp.pub));
    // The name matters: given -m m.json and no -x, minisign looks for the signature in
    // m.json.minisig.
    write_text(tmp.path() / "m.json.minisig",
               sign_message(kp.secret, bytes_of(message), "sequence:7", "our signature"));
    // With -H minisign accepts only a prehashed signature, so this also shows which form
    // sign_message writes.
    auto r = run_minisign({"-V", "-H", "-p", (tmp.path() / "k.pub").string(), "-m",
                           (tmp.path() / "m.json").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Trusted comment: sequence:7"), std::string::npos) << r.output;
    // And it refuses the same signature over a changed file.
    write_text(tmp.path() / "m.json", "{\"sequence\": 8}\n");
    r = run_minisign(
        {"-V", "-p", (tmp.path() / "k.pub").string(), "-m", (tmp.path() / "m.json").string()});
    EXPECT_NE(r.status, 0) << r.output;
}

TEST_F(Minisign, MinisignSignsWithOurKeysAndWeVerifyIt) {
    need_minisign();
    const key_pair kp = generate_key_pair();
    const std::string message = "a channel index\n";
    write_text(tmp.path() / "m.txt", message);
    struct key_case {
        const char* name;
        std::optional<std::string> password;
    };
    // The same key pair is written both ways, so one public key checks the signatures of both
    // rounds.
    for (const key_case& c : {key_case{"plain", std::nullopt}, key_case{"encrypted", "pw 123"}}) {
        SCOPED_TRACE(c.name);
        const auto key_file = tmp.path() / (std::string(c.name) + ".key");
        write_text(key_file, secret_key_file(kp.secret, c.password, interactive_cost()));
        std::vector<std::string> args = {"-S",
                                         "-s",
                                         key_file.string(),
                                         "-m",
                                         (tmp.path() / "m.txt").string(),
                                         "-t",
                                         "made by minisign"};
        if (!c.password) {
            // The flag goes in right after -S, before -s and its file name, so no option is parted
            // from its value. It tells minisign that the key has no password.
            args.insert(args.begin() + 1, "-W");
        }
        // The newline ends the password as a typed Enter would; the plain case leaves standard
        // input empty.
        auto r = run_minisign(args, c.password ? *c.password + "\n" : std::string());
        ASSERT_EQ(r.status, 0) << r.output;
        // Both rounds write to m.txt.minisig, so each signature has to be checked before the next
        // round replaces it.
        auto got =
            verify_message(kp.pub, bytes_of(message), read_text(tmp.path() / "m.txt.minisig"));
        ASSERT_FALSE(error_of(got)) << std::get<fleet_error>(got).what;
        EXPECT_EQ(std::get<std::string>(got), "made by minisign");
    }
}

TEST_F(Minisign, WeReadMinisignsOwnKeys) {
    need_minisign();
    const auto pub = tmp.path() / "m.pub";
    const auto sec = tmp.path() / "m.key";
    // -G makes a new pair and -W leaves the secret key without a password, so nothing is prompted
    // for and the null callback below is enough.
    auto r = run_minisign({"-G", "-W", "-p", pub.string(), "-s", sec.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    auto p = parse_public_key(read_text(pub));
    auto s = parse_secret_key(read_text(sec), nullptr);
    ASSERT_FALSE(error_of(p));
    ASSERT_FALSE(error_of(s));
    const std::string message = "signed by us with minisign's key\n";
    const std::string sig = sign_message(std::get<secret_key>(s), bytes_of(message), "t", "u");
    // The two halves were read from separate files. Signing with one and verifying with the other
    // shows that they still belong together, key and id alike.
    EXPECT_FALSE(error_of(verify_message(std::get<public_key>(p), bytes_of(message), sig)));
}

// Each way a signature file can be wrong, with the reason the check gives.
struct tamper_case {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    std::string (*change)(const std::string& sig_file);
    const char* reason;
};

// Returns the text with the line at `index`, counted from 0, replaced, and the other lines and
// newlines kept as they were. An index past the last line changes nothing.
std::string replace_line(const std::string& text, int index, const std::string& line) {
    std::string out;
    std::size_t start = 0;
    // For text that ends in a newline the last turn starts at text.size(), which substr allows,
    // and takes an empty piece. That turn adds no newline, so "a\nb\n" comes back with two
    // newlines, not three.
    for (int i = 0; start <= text.size(); ++i) {
        const auto nl = text.find('\n', start);
        const std::string cur = text.substr(start, nl == std::string::npos ? nl : nl - start);
        out += (i == index ? line : cur);
        if (nl == std::string::npos) {
            break;
        }
        out += '\n';
        start = nl + 1;
    }
    return out;
}

// Each case changes one thing in golden.txt.minisig. The reasons also fix which check speaks
// first: "huge" adds thousands of lines, yet must be refused for its size. A changed trusted
// comment has its own reason because the global signature covers it, while the signature over the
// file still matches.
const tamper_case kTamperCases[] = {
    {"changed trusted comment",
     [](const std::string& s) { return replace_line(s, 2, "trusted comment: golden prehashed!"); },
     "the signature's trusted comment has been changed"},
    {"flipped signature bit",
     [](const std::string& s) {
         std::string t = s;
         // This is base64 character 19 of the signature line, which lies in decoded byte 14. Two
         // bytes of algorithm and eight of key id come first, so the change hits the signature
         // itself and not the fields checked by other cases.
         const auto at = t.find('\n') + 20;
         t[at] = t[at] == 'A' ? 'B' : 'A';
         return t;
     },
     "the signature does not match the file"},
    {"missing global signature",
     [](const std::string& s) { return s.substr(0, s.rfind('\n', s.size() - 2) + 1); },
     "the signature file is not in minisign's format"},
    {"no untrusted comment line",
     [](const std::string& s) { return replace_line(s, 0, "comment: golden"); },
     "the signature file is not in minisign's format"},
    {"garbage key line",
     [](const std::string& s) { return replace_line(s, 1, "not base64 at all!"); },
     "the signature file's signature lines do not decode"},
    {"another algorithm",
     [](const std::string& s) {
         // "RU" begins "ED"; "Ux" would be another two bytes.
         std::string t = s;
         // The first six bits go from 010001 to 010100, which turns the first byte from E to Q and
         // leaves the second as D.
         t[t.find('\n') + 1] = 'U';
         return t;
     },
     "the signature is of an algorithm other than Ed25519"},
    {"two signatures", [](const std::string& s) { return s + s; },
     "the signature file has more than a signature in it"},
    {"huge", [](const std::string& s) { return s + std::string(10000, '\n'); },
     "the signature file is larger than a signature can be"},
};

class Tampered : public ::testing::TestWithParam<tamper_case> {};

TEST_P(Tampered, IsRefusedWithItsReason) {
    // This fixture does not derive from Minisign, so its SetUp does not run here and the call has
    // to be made in the test.
    ASSERT_TRUE(fleet_init());
    const std::string message = read_text(golden / "golden.txt");
    const std::string sig = GetParam().change(read_text(golden / "golden.txt.minisig"));
    auto got = verify_message(golden_public(), bytes_of(message), sig);
    ASSERT_TRUE(error_of(got));
    EXPECT_EQ(std::get<fleet_error>(got).what, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Signatures, Tampered, ::testing::ValuesIn(kTamperCases),
                         test::case_name());

TEST_F(Minisign, ChangedFileAndOtherKeyAreRefused) {
    std::string message = read_text(golden / "golden.txt");
    const std::string sig = read_text(golden / "golden.txt.minisig");
    // Flips the lowest bit of the fourth byte; the length stays the same, so only the content can
    // give the change away.
    message[3] ^= 1;
    auto changed = verify_message(golden_public(), bytes_of(message), sig);
    ASSERT_TRUE(error_of(changed));
    EXPECT_EQ(std::get<fleet_error>(changed).what, "the signature does not match the file");

    const key_pair other = generate_key_pair();
    auto foreign = verify_message(other.pub, bytes_of(read_text(golden / "golden.txt")), sig);
    ASSERT_TRUE(error_of(foreign));
    // The signature would not verify under this key either, but the ids are compared first, so the
    // user is told which key was used instead of a bare mismatch.
    EXPECT_EQ(std::get<fleet_error>(foreign).what,
              "signed with key " + key_id_text(golden_public().id) + ", not with the key " +
                  key_id_text(other.pub.id) + " it should be");

    // A key with the right id but other bytes is no help to a forger.
    public_key same_id = other.pub;
    // With equal ids that comparison passes, and the refusal must come from the signature check
    // itself.
    same_id.id = golden_public().id;
    EXPECT_TRUE(error_of(verify_message(same_id, bytes_of(read_text(golden / "golden.txt")), sig)));
}

} // namespace
} // namespace qorlum::fleet
