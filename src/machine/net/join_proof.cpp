// The join proof with libsodium: Argon2id (crypto_pwhash at its interactive limits) derives
// the key, keyed BLAKE2b (crypto_generichash) makes the proof, sodium_memcmp compares.
#include "machine/net/join_proof.h"

#include <sodium.h>

namespace machine {

namespace {

// sodium_init runs once, on the first call, and its outcome is kept for the whole process. It
// returns 1 when the library was already set up, hence >= 0.
bool Started() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

} // namespace

// sodium_memzero is used because a plain memset just before destruction may be optimised away.
JoinKey::~JoinKey() {
    sodium_memzero(Bytes.data(), Bytes.size());
}

// Declaring the copy operations leaves no implicit move, so moving a key copies it and the source
// keeps its bytes until its own destructor wipes them.
JoinKey::JoinKey(const JoinKey& other) : Bytes(other.Bytes) {}

JoinKey& JoinKey::operator=(const JoinKey& other) {
    Bytes = other.Bytes;
    return *this;
}

std::string JoinProofUnavailable() {
    return Started() ? "" : "the cryptography library cannot start";
}

bool RandomBytes(std::uint8_t* out, std::size_t size) {
    if (!Started()) return false;
    randombytes_buf(out, size);
    return true;
}

bool DeriveJoinKey(const std::string& word, const JoinSalt& salt, JoinKey& key, std::string& error) {
    // crypto_pwhash takes the salt as a bare pointer, so only this check ties the array's length
    // to what it reads.
    static_assert(JoinSaltBytes == crypto_pwhash_SALTBYTES);
    static_assert(JoinKeyBytes >= crypto_generichash_KEYBYTES_MIN && JoinKeyBytes <= crypto_generichash_KEYBYTES_MAX);
    static_assert(JoinProofBytes >= crypto_generichash_BYTES_MIN && JoinProofBytes <= crypto_generichash_BYTES_MAX);
    // Cleared first, so that a failed call never leaves the caller an earlier key.
    key = JoinKey{};
    if (!Started()) {
        error = JoinProofUnavailable();
        return false;
    }
    if (word.empty()) {
        error = "a password cannot be empty";
        return false;
    }
    // Both sides must use the same limits and algorithm, or one word and salt give different keys.
    if (crypto_pwhash(key.Bytes.data(), key.Bytes.size(), word.data(), word.size(), salt.data(),
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        key = JoinKey{};
        error = "the password's key cannot be made (out of memory)";
        return false;
    }
    return true;
}

JoinProof ProveJoin(const JoinKey& key, const JoinNonce& nonce) {
    JoinProof proof{};
    if (!Started()) return proof;
    crypto_generichash(proof.data(), proof.size(), nonce.data(), nonce.size(), key.Bytes.data(), key.Bytes.size());
    return proof;
}

bool SameJoinProof(const JoinProof& a, const JoinProof& b) {
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace machine
