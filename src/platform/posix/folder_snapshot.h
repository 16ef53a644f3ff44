// The layer's side of FolderSnapshot (platform.h): the letter-case look-up
// of one name in one folder, and what makes a held listing old.
#pragma once

#include <string>

namespace zv::platform {

// The first name in host folder `dir` ("" for the host root), in the order
// the folder lists them, that equals `component` ignoring ASCII case;
// `component` itself when there is none or the folder cannot be read. From
// the thread's snapshot of `dir` while one is open, else read now.
std::string CaseVariant(const std::string& dir, const std::string& component);

// Called after every host call of this layer that creates, renames or
// removes a name, whether or not it succeeded: every listing held so far is
// read again before it answers.
void NamesChanged();

}  // namespace zv::platform
