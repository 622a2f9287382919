#pragma once
// Commands that hand something to the desktop: the support e-mail, a folder in the file manager.
#include <optional>
#include <string>

namespace qv {

// A mailto link to the support address with the product name as subject.
std::string support_mail_link();
// Nothing once the mail program was asked, else the sentence naming the support address.
std::optional<std::string> email_quorvale();
// The sentence of the store buttons, which a Mac never needs.
std::string open_store_refusal();
// Shows an existing folder; anything else (missing, a file, an application) is refused,
// so the page can never make the opener launch a program.
std::optional<std::string> open_folder(const std::string& path);

}  // namespace qv
