#pragma once

#include <string>
#include <string_view>

namespace qv::r_xml {

// Text with its character references decoded once: the five named entities of XML and numeric
// references in decimal ("&#10;") and hexadecimal ("&#xA;"). A reference that names no
// character stays as written; "&amp;lt;" becomes "&lt;", not "<".
[[nodiscard]] std::string decodeEntities(std::string_view text);

// Text made safe between tags: "&", "<" and ">" become entities; in an attribute value (quoted
// with double quotes) the double quote too. Control characters that XML 1.0 cannot hold (all
// below a blank but tab, line feed and carriage return) are dropped.
[[nodiscard]] std::string escape(std::string_view text, bool attribute = false);

// The text as one or more CDATA sections: a "]]>" inside it would end the section early, so the
// section is closed after its "]]" and a new one opened before the ">". Control characters that
// XML 1.0 cannot hold are dropped.
[[nodiscard]] std::string cdata(std::string_view text);

} // namespace qv::r_xml
