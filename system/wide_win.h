// Text between the UTF-8 the tool holds and the UTF-16 that Windows takes, on Windows only.
#pragma once

#include <string>

namespace dsktwin {

// `utf8` as UTF-16.
std::wstring Wide(const std::string& utf8);

// `wide` in Windows code page `code_page`; what the page lacks becomes '?', never a look-alike.
std::string NarrowTo(const std::wstring& wide, unsigned code_page);

}  // namespace dsktwin
