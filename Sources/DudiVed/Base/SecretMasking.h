// Secrets masked wherever they are shown: bullets for a secret text, the
// password of a URI's user-info, and the passwords of every URI in free text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace DudiVed::SecretMasking {

// The bullets that stand for a secret text wherever it is shown: one per
// user-perceived character, at least four, so that every view counts them
// the same way and a short code does not give its length away.
std::string secretBullets(std::string_view secret);

// `count` bullets ("•", U+2022).
std::string bullets(std::size_t count);

// The user-info of a URI is everything between "://" and the last "@" of the
// URI: the host follows that "@", and a password may itself hold "/", "?",
// "#" or "@". Its password is what follows the user-info's first ":", or
// its first "%3A" or "%3a" when that comes earlier: CUPS decodes the
// user-info before it splits user and password, so "alice%3Asecret" sends
// the password "secret".

// Whether the URI carries user-info (a user name alone counts).
bool hasUserInfo(std::string_view uri);
// The URI without its user-info and the "@" after it.
std::string withoutUserInfo(std::string_view uri);
// The URI with its password shown as bullets (one per character, at least
// four); a URI without a password is returned unchanged.
std::string maskedURI(std::string_view uri);
// Free text (a tool's message, an error from cupsd, a status line) with the
// password of every URI in it masked as maskedURI does, blanks and quotes in
// the password included. A URI after a quote runs to the last such quote on
// its line; any other to the next white space, or further to the last "@"
// before the next URI on the line when the blank falls inside its user-info
// ("ipp://alice:open sesame@host").
std::string maskedText(std::string_view text);
// A secret text and how it is shown (an option value and its bullets).
struct Secret {
    std::string text;
    std::string shown;
};
// The text with every secret in it as it is shown, the longest first, so
// that one that holds another is masked whole.
std::string maskedSecrets(std::string text, std::vector<Secret> secrets);

// A text the user edited that was shown masked (maskedText of `original`):
// every masked URI of the original that it still holds as shown is put back
// as the original has it, so that a password the user left alone is kept,
// not replaced by its bullets.
std::string unmaskedText(std::string_view edited, std::string_view original);
// The same, and first the user-info of every URI among `words` (the
// arguments of a command whose output the text is) masked wherever the
// text repeats it.
std::string maskedText(std::string_view text, const std::vector<std::string>& words);

} // namespace DudiVed::SecretMasking
