// Decryption speed of the encrypted streams next to OpenSSL's own AES-256-CBC on the same data.
// The streams run CBC through OpenSSL too, so the ratio shows what the chunking, the key derivation
// and the feedback tail cost on top of the raw cipher.
#include <cstdint>
#include <ctime>
#include <openssl/evp.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "xr/XRAppVersion.h"
#include "xr/XRCrypt.h"
#include "xr/crypto/KeyDerivation.h"
#include "xr/crypto/Whirlpool0.h"

namespace {

constexpr std::size_t kBlockSize = 64u << 20; // a 64 MB container block
constexpr double kMB = 1024.0 * 1024.0;

const std::string& Password() {
    static const std::string password = xr::TXRAppVersion::Viewer().FAppPass;
    return password;
}

// One encrypted 64 MB stream (seed + ciphertext), made once.
const std::string& EncryptedBlock() {
    static const std::string block = [] {
        std::string plain(kBlockSize, '\0');
        for (std::size_t i = 0; i < plain.size(); ++i) {
            plain[i] = static_cast<char>('0' + i % 43);
        }
        return xr::EncryptBytes(plain, Password());
    }();
    return block;
}

void DecryptStream(std::string& AOut) {
    AOut.clear();
    xr::DecryptBytesInto(EncryptedBlock(), AOut, Password());
}

// Plain OpenSSL AES-256-CBC decryption (no padding) of the same 64 MB.
void DecryptOpenSsl(std::vector<unsigned char>& AOut) {
    static const unsigned char key[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    static const unsigned char iv[16] = {};
    const auto* in = reinterpret_cast<const unsigned char*>(EncryptedBlock().data()) + 16;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int len = 0;
    EVP_DecryptUpdate(ctx, AOut.data(), &len, in, static_cast<int>(kBlockSize));
    EVP_CIPHER_CTX_free(ctx);
}

// The same in 8192-byte calls, as the streams feed it: what the chunking itself costs.
void DecryptOpenSslChunked(std::vector<unsigned char>& AOut) {
    static const unsigned char key[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    static const unsigned char iv[16] = {};
    const auto* in = reinterpret_cast<const unsigned char*>(EncryptedBlock().data()) + 16;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (std::size_t done = 0; done < kBlockSize; done += 8192) {
        int len = 0;
        EVP_DecryptUpdate(ctx, AOut.data() + done, &len, in + done, 8192);
    }
    EVP_CIPHER_CTX_free(ctx);
}

void BM_OpenSslAes256Cbc64MBIn8KCalls(benchmark::State& AState) {
    std::vector<unsigned char> out(kBlockSize);
    for (auto _ : AState) {
        DecryptOpenSslChunked(out);
        benchmark::DoNotOptimize(out.data());
    }
    AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(kBlockSize));
}
BENCHMARK(BM_OpenSslAes256Cbc64MBIn8KCalls)->Unit(benchmark::kMillisecond);

void BM_DecryptStream64MB(benchmark::State& AState) {
    std::string out;
    out.reserve(kBlockSize);
    for (auto _ : AState) {
        DecryptStream(out);
        benchmark::DoNotOptimize(out.data());
    }
    AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(kBlockSize));
}
BENCHMARK(BM_DecryptStream64MB)->Unit(benchmark::kMillisecond);

void BM_OpenSslAes256Cbc64MB(benchmark::State& AState) {
    std::vector<unsigned char> out(kBlockSize);
    for (auto _ : AState) {
        DecryptOpenSsl(out);
        benchmark::DoNotOptimize(out.data());
    }
    AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(kBlockSize));
}
BENCHMARK(BM_OpenSslAes256Cbc64MB)->Unit(benchmark::kMillisecond);

// Process CPU time in seconds: on a shared machine wall time mostly measures the neighbours.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Both in one run, alternating: MB/s of each (by CPU time) and their ratio (1.0 = as fast as
// OpenSSL alone).
void BM_DecryptRatio(benchmark::State& AState) {
    std::string ours;
    ours.reserve(kBlockSize);
    std::vector<unsigned char> theirs(kBlockSize);
    double oursSeconds = 0;
    double theirsSeconds = 0;
    for (auto _ : AState) {
        const double t0 = CpuSeconds();
        DecryptStream(ours);
        const double t1 = CpuSeconds();
        DecryptOpenSsl(theirs);
        const double t2 = CpuSeconds();
        benchmark::DoNotOptimize(ours.data());
        benchmark::DoNotOptimize(theirs.data());
        oursSeconds += t1 - t0;
        theirsSeconds += t2 - t1;
    }
    const double megabytes = static_cast<double>(AState.iterations()) * kBlockSize / kMB;
    AState.counters["stream_MBps"] = megabytes / oursSeconds;
    AState.counters["openssl_MBps"] = megabytes / theirsSeconds;
    AState.counters["ratio"] = theirsSeconds / oursSeconds;
}
BENCHMARK(BM_DecryptRatio)->Unit(benchmark::kMillisecond)->Iterations(10);

// The fixed cost of every stream: 32 Whirlpool-0 computations.
void BM_DeriveKey(benchmark::State& AState) {
    const std::uint8_t seed[16] = {};
    const auto* password = reinterpret_cast<const std::uint8_t*>(Password().data());
    for (auto _ : AState) {
        auto key = xr::crypto::DeriveKey(std::span(password, Password().size()), std::span(seed));
        benchmark::DoNotOptimize(key.data());
    }
}
BENCHMARK(BM_DeriveKey);

void BM_Whirlpool0_1MB(benchmark::State& AState) {
    const std::string data(1 << 20, 'w');
    for (auto _ : AState) {
        auto digest = xr::crypto::TWhirlpool0::Hash(data);
        benchmark::DoNotOptimize(digest.data());
    }
    AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * (1 << 20));
}
BENCHMARK(BM_Whirlpool0_1MB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
