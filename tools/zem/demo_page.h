// The demo's index page: plain static HTML that shows every picture with the settings
// behind it and links every sound.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct PagePicture {
  std::string file;  // relative to the page
  std::string caption;
  int width = 0;  // pixels, so the layout holds while pictures load
  int height = 0;
};

struct PageSection {
  std::string heading;
  std::string text;
  std::vector<std::string> settings;  // shown as a list
  std::vector<PagePicture> pictures;
  std::string sound;  // file relative to the page; empty for none
};

void writeDemoPage(const std::string& title, const std::string& introduction,
                   const std::vector<PageSection>& sections, const std::filesystem::path& html);
