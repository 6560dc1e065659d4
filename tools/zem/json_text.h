// Texts and numbers written into JSON. A plug-in's texts are 8-bit; bytes above ASCII are
// taken as Latin-1, so that the JSON stays valid UTF-8 whatever the plug-in wrote.
#pragma once

#include <string>

std::string jsonString(const std::string& text);
