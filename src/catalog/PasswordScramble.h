#pragma once

#include <QString>

// The stored form of the SYSDBA password ("sys_pass", "default_pass"): nine printable
// characters, so the password itself is never kept in the clear.
//
// Characters are taken from the alphabet of printable ASCII, codes 32..126 (95 of them),
// as indices 0..94; all arithmetic is modulo 95.
//   1. The password (0..8 characters of that alphabet) fills positions 0..len-1 of an
//      eight-character plain block; every further position i holds the filler
//      (S + 13*i + 5*len), S being the sum of the password's indices.
//   2. Each of the eight positions is scrambled with its own key and the stored character
//      before it:  out[i] = plain[i] + K[i] + prev,  prev = out[i-1], 29 before the first.
//   3. The ninth character encodes the length and a check digit of the eight before it:
//      out[8] = len + 9*C + K[8],  C = (sum of (i+1)*out[i], i = 0..7) mod 10.
//   K = 41, 7, 88, 19, 63, 30, 76, 52, 14.
// Unscrambling reverses the steps and checks the length code, the check digit and the
// filler; a value that fails any check (wrong size, characters outside the alphabet) is
// malformed and yields the empty password.
namespace PasswordScramble {

constexpr int MaxPasswordLength = 8;
constexpr int ScrambledLength = 9;

// The stored form; empty (and *ok false) when the password is longer than eight
// characters or holds a character outside printable ASCII.
QString ScramblePassword(const QString &password, bool *ok = nullptr);

// The password; empty for a malformed value.
QString UnscramblePassword(const QString &scrambled);

} // namespace PasswordScramble
