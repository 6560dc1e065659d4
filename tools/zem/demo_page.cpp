/*
 * Builds a static HTML page in memory and then writes it out through a pending file. The title,
 * the introduction and the sections' texts, file names and captions pass through one escaping
 * helper before they join the markup, while the style sheet goes in as it stands. The output is
 * opened after the whole text is complete, and a write error that the stream reports throws before
 * the commit.
 */
#include "tools/zem/demo_page.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/zem/pending_file.h"

namespace {

// Frames set the pictures off from the page; a browser check finds them by this colour.
constexpr const char* kStyle =
    "body { font-family: sans-serif; max-width: 1040px; margin: 1em auto; padding: 0 1em;"
    " color: #202020; background: #ffffff; line-height: 1.4; }\n"
    "section { margin: 2em 0; }\n"
    "figure { margin: 1em 0; }\n"
    "img { display: block; max-width: 100%; height: auto; border: 2px solid #3a6ea5; }\n"
    "figcaption { color: #505050; font-size: 0.9em; margin-top: 0.3em; }\n"
    "ul.settings { font-family: monospace; font-size: 0.9em; columns: 3; }\n";

// Texts from the plug-in reach the page too; none of them may open a tag.
std::string escaped(const std::string& text) {
  // Works through the source text one character at a time, so the ampersand of an entity just
  // written is not escaped a second time. Quotes are replaced too, because the results also stand
  // inside double-quoted attributes such as src and alt.
  std::string html;
  for (const char c : text) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      default:
        html += c;
    }
  }
  return html;
}

}  // namespace

void writeDemoPage(const std::string& title, const std::string& introduction,
                   const std::vector<PageSection>& sections, const std::filesystem::path& html) {
  std::ostringstream page;
  page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<title>" << escaped(title) << "</title>\n<style>\n"
       << kStyle << "</style>\n"
       << "</head>\n<body>\n<h1>" << escaped(title) << "</h1>\n<p>" << escaped(introduction)
       << "</p>\n";
  for (const PageSection& section : sections) {
    page << "<section>\n<h2>" << escaped(section.heading) << "</h2>\n<p>" << escaped(section.text)
         << "</p>\n";
    // An empty name means no sound: the player is left out, as its src would point at nothing.
    if (!section.sound.empty()) {
      page << "<p><audio controls preload=\"none\" src=\"" << escaped(section.sound)
           << "\"></audio> <a href=\"" << escaped(section.sound) << "\">" << escaped(section.sound)
           << "</a></p>\n";
    }
    if (!section.settings.empty()) {
      page << "<ul class=\"settings\">\n";
      for (const std::string& setting : section.settings) {
        page << "<li>" << escaped(setting) << "</li>\n";
      }
      page << "</ul>\n";
    }
    for (const PagePicture& picture : section.pictures) {
      page << "<figure>\n<img src=\"" << escaped(picture.file) << "\" width=\"" << picture.width
           << "\" height=\"" << picture.height << "\" alt=\"" << escaped(picture.caption)
           << "\">\n<figcaption>" << escaped(picture.caption) << "</figcaption>\n</figure>\n";
    }
    page << "</section>\n";
  }
  page << "</body>\n</html>\n";

  PendingFile file(html);
  {
    // The inner block ends the stream's life, which flushes and closes it, before commit runs on
    // the finished file.
    std::ofstream out(file.path());
    out << page.str();
    if (!out) throw std::runtime_error("cannot write " + html.string());
  }
  file.commit();
}
