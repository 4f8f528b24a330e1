// The join proof: the same word and salt make the same proof of a nonce on both sides, and
// any difference in word, salt or nonce makes another; the derivation's time is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "machine/net/join_proof.h"
#include "machine/pc/clock.h"

using namespace machine;

namespace {

JoinSalt SaltOf(std::uint8_t v) {
    JoinSalt s;
    s.fill(v);
    return s;
}

JoinNonce NonceOf(std::uint8_t v) {
    JoinNonce n;
    n.fill(v);
    return n;
}

// The key is derived afresh on every call, so two calls with equal arguments test the derivation
// as well as the proof. EXPECT is used because gtest's ASSERT macros only work in functions that
// return void.
JoinProof Prove(const std::string& word, const JoinSalt& salt, const JoinNonce& nonce) {
    JoinKey key;
    std::string error;
    EXPECT_TRUE(DeriveJoinKey(word, salt, key, error)) << error;
    return ProveJoin(key, nonce);
}

TEST(JoinProof, TheSameWordProvesTheSameAndAnyDifferenceShows) {
    ASSERT_EQ(JoinProofUnavailable(), "");
    const std::uint64_t t0 = RealTimeMicros();
    const JoinProof base = Prove("swordfish", SaltOf(1), NonceOf(2));
    std::printf("[ proof ] one key derivation and proof: %.1f ms\n", static_cast<double>(RealTimeMicros() - t0) / 1000);
    EXPECT_TRUE(SameJoinProof(base, Prove("swordfish", SaltOf(1), NonceOf(2))));
    // A proof routine that wrote nothing but zeros would still agree with itself above, so this is
    // checked separately.
    EXPECT_FALSE(std::all_of(base.begin(), base.end(), [](std::uint8_t b) { return b == 0; }));

    struct Case {
        const char* Why;
        std::string Word;
        JoinSalt Salt;
        JoinNonce Nonce;
    };
    // Each case changes one input and keeps the other two. The words differ only in the case of
    // the last letter or by a trailing space, so folding or trimming the word would show.
    const Case cases[] = {
        {"another word", "swordfisH", SaltOf(1), NonceOf(2)},
        {"a longer word", "swordfish ", SaltOf(1), NonceOf(2)},
        {"another salt", "swordfish", SaltOf(3), NonceOf(2)},
        {"another nonce", "swordfish", SaltOf(1), NonceOf(4)},
    };
    // Starting the set with base also catches two altered cases that match each other, which
    // comparing with base alone would miss.
    std::set<JoinProof> seen{base};
    for (const Case& c : cases) {
        const JoinProof p = Prove(c.Word, c.Salt, c.Nonce);
        EXPECT_FALSE(SameJoinProof(base, p)) << c.Why;
        EXPECT_TRUE(seen.insert(p).second) << c.Why;
    }
    // The proof says nothing of the word in the clear.
    const std::string word = "swordfish";
    EXPECT_EQ(std::search(base.begin(), base.end(), word.begin(), word.end()), base.end());
}

TEST(JoinProof, ComparingSeesEveryByteAndAnEmptyWordIsRefused) {
    const JoinProof a = Prove("x", SaltOf(9), NonceOf(9));
    for (std::size_t k = 0; k < a.size(); ++k) {
        JoinProof b = a;
        // b is a fresh copy each round, so exactly one bit differs; a comparison that skipped byte
        // k fails with that k.
        b[k] ^= 0x01;
        EXPECT_FALSE(SameJoinProof(a, b)) << "byte " << k;
    }
    JoinKey key;
    // Filled beforehand, so the last check shows that the failed call reset the key and did not
    // merely leave it untouched.
    key.Bytes.fill(7);
    std::string error;
    EXPECT_FALSE(DeriveJoinKey("", SaltOf(1), key, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(key.Bytes, JoinKey{}.Bytes) << "a failed derivation leaves a key behind";
}

TEST(JoinProof, RandomBytesDoNotRepeat) {
    std::set<JoinNonce> seen;
    for (int k = 0; k < 100; ++k) {
        JoinNonce n{};
        ASSERT_TRUE(RandomBytes(n.data(), n.size()));
        EXPECT_TRUE(seen.insert(n).second);
    }
}

} // namespace
