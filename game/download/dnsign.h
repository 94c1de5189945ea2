// The program file's signature: a program image reaches the self-update
// launcher or the installer only when the signature over its trailer checks
// out against the public key the build was given at start-up.
//
// The program file as served is the image followed by a 296-byte trailer,
// integers little-endian: u32 magic 0x47534856 ("VHSG"), u32 the program
// file id, 32 bytes the SHA-256 of the image, 256 bytes the signature:
// RSASSA-PKCS1-v1_5 with SHA-256 over the trailer's first 40 bytes, a
// 2048-bit key of exponent 65537, big-endian.
//
// The key is a setting like the default host names: the build's own
// (VH_PROGRAM_KEY_FILE at configure time, DownloadGetBuiltProgramKey), which
// the install's "ProgramKey" setting may replace; the start-up sets it
// before the download step. Without one (the default) every program file is
// refused. Game thread.
#pragma once

#include <cstdint>

constexpr uint32_t DOWNLOAD_SIGN_MAGIC = 0x47534856;
constexpr uint32_t DOWNLOAD_SIGN_TRAILER_BYTES = 296;
constexpr uint32_t DOWNLOAD_SIGN_MODULUS_BYTES = 256;
constexpr uint32_t DOWNLOAD_SIGN_DIGEST_BYTES = 32;

// Sets the public key: its modulus, 256 bytes, most significant first (null:
// no key). A modulus that is not 2048 bits long is refused (false, logged)
// and leaves no key.
bool DownloadSetProgramKey(const uint8_t* modulus);
bool DownloadHasProgramKey();
// The modulus the build was configured with (VH_PROGRAM_KEY_FILE: 512 hex
// digits, most significant first), or null when it was given none.
const uint8_t* DownloadGetBuiltProgramKey();
// Reads a modulus written as 512 hex digits (most significant first; white
// space between them is allowed) into modulus. False for anything else.
bool DownloadParseProgramKey(const wchar_t* text, uint8_t modulus[DOWNLOAD_SIGN_MODULUS_BYTES]);

// Checks the program file as served for the announced id: longer than the
// trailer, the magic, the id, the image's SHA-256, the signature below the
// modulus and its block exactly as the standard writes it. True with the
// image's length and its signed digest; false (logged) for anything else,
// or when no key is set, with the reason in *why when why is given (a
// static text, such as "the signature does not check out").
bool DownloadVerifyProgram(const void* data, uint32_t bytes, uint32_t expectedId,
                           uint32_t* imageBytes, uint8_t digest[DOWNLOAD_SIGN_DIGEST_BYTES],
                           const char** why = nullptr);
