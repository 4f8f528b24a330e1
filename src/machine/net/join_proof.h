// The proof that a station knows the word a hub asks for, without the word crossing the line:
// the hub sends a salt and a fresh nonce; both sides derive a key from the word and the salt
// (a slow, memory-hard derivation, so that a proof overheard cannot be tried against many
// words quickly) and the station answers with a keyed hash of the nonce under that key, which
// the hub compares with its own in constant time. The word itself is never sent, kept past
// the derivation or written anywhere. Where the build has no such library (the browser page)
// nothing can be made, JoinProofUnavailable says why and every call fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace machine {

constexpr std::size_t JoinSaltBytes = 16;
constexpr std::size_t JoinNonceBytes = 16;
constexpr std::size_t JoinProofBytes = 32;
constexpr std::size_t JoinKeyBytes = 32;

using JoinSalt = std::array<std::uint8_t, JoinSaltBytes>;
using JoinNonce = std::array<std::uint8_t, JoinNonceBytes>;
using JoinProof = std::array<std::uint8_t, JoinProofBytes>;

// A key derived from a word; wiped when it goes.
class JoinKey {
  public:
    JoinKey() = default;
    ~JoinKey();
    JoinKey(const JoinKey& other);
    JoinKey& operator=(const JoinKey& other);
    std::array<std::uint8_t, JoinKeyBytes> Bytes{};
};

// Empty where proofs can be made; otherwise why not.
std::string JoinProofUnavailable();

// Fills `out` with unpredictable bytes from the system's source; false where there is none.
bool RandomBytes(std::uint8_t* out, std::size_t size);

// The key of `word` under `salt`. Takes a good part of a second and 64 MB while it runs.
// False (with the reason) where it cannot be made, as for an empty word or too little memory.
bool DeriveJoinKey(const std::string& word, const JoinSalt& salt, JoinKey& key, std::string& error);

// The proof of `nonce` under `key`.
JoinProof ProveJoin(const JoinKey& key, const JoinNonce& nonce);

// Whether two proofs are the same, taking as long whatever bytes differ.
bool SameJoinProof(const JoinProof& a, const JoinProof& b);

} // namespace machine
