/*
 * Writes a well-formed feature collection as a stream, one feature per step, until the file has
 * reached the size asked for. The running number n decides everything about a feature: its kind,
 * its id and its cell. The same `bytes` therefore gives the same file each time, and no feature is
 * held in memory after it is written.
 */
#pragma once

// A synthetic MasterMap-like tile for the reader's streaming test and its benchmark: areas,
// lines, points and texts in turn, with the elements the product uses, on a grid of 7.5 m cells.

#include <cstddef>
#include <fstream>
#include <string>

namespace qv::test {

// A MasterMap-like file of about `bytes` bytes: areas, lines, points and texts in turn.
inline void writeMasterMapTile(const std::string& name, std::size_t bytes) {
    // Binary mode keeps "\n" as one byte, so tellp() counts the bytes that reach the file.
    std::ofstream out(name, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osgb:FeatureCollection "
           "xmlns:osgb=\"http://example.org/osgb\" xmlns:gml=\"http://www.opengis.net/gml\" "
           "fid=\"synthetic\">\n";
    // The size is tested before each feature, so the file runs past `bytes` by at most one feature
    // and the closing tag. If the file could not be opened, tellp() gives -1, which becomes the
    // largest size_t and ends the loop at once.
    for (std::size_t n = 0; static_cast<std::size_t>(out.tellp()) < bytes; ++n) {
        // Rows are 1000 cells long: n = 1234 lies in column 234 of row 1, at x = 501755 and y =
        // 200007.5.
        const double x = 500000 + static_cast<double>(n % 1000) * 7.5;
        const double y = 200000 + static_cast<double>(n / 1000) * 7.5;
        const std::string fid = "osgb" + std::to_string(1000000000000 + n);
        // Gives a point of the cell as "x,y" with six decimals: at(5, 0) for n = 0 is
        // "500005.000000,200000.000000".
        auto at = [&](double dx, double dy) {
            return std::to_string(x + dx) + "," + std::to_string(y + dy);
        };
        // As 1000 is a multiple of 4, a column holds the same kind of feature in each row.
        switch (n % 4) {
        case 0:
            // A closed 5 m square, which leaves 2.5 m to the next cell. Its coordinate pairs are
            // parted by spaces and one line break, so a reader has to take both as separators.
            out << "<osgb:topographicMember><osgb:TopographicArea fid=\"" << fid
                << "\"><osgb:featureCode>10021</osgb:featureCode><osgb:version>2</osgb:version>"
                   "<osgb:theme>Buildings</osgb:theme><osgb:descriptiveGroup>Building</osgb:"
                   "descriptiveGroup><osgb:make>Manmade</osgb:make><osgb:polygon><gml:Polygon "
                   "srsName=\"osgb:BNG\"><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>"
                << at(0, 0) << " " << at(5, 0) << "\n"
                << at(5, 5) << " " << at(0, 5) << " " << at(0, 0)
                << "</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs></gml:Polygon>"
                   "</osgb:polygon></osgb:TopographicArea></osgb:topographicMember>\n";
            break;
        case 1:
            // An open line along two sides of the square, with three points.
            out << "<osgb:topographicMember><osgb:TopographicLine fid=\"" << fid
                << "\"><osgb:featureCode>10019</osgb:featureCode><osgb:theme>Buildings</osgb:"
                   "theme><osgb:descriptiveGroup>Building</osgb:descriptiveGroup><osgb:"
                   "descriptiveTerm>Outline</osgb:descriptiveTerm><osgb:make>Manmade</osgb:make>"
                   "<osgb:physicalPresence>Obstructing</osgb:physicalPresence><osgb:polyline>"
                   "<gml:LineString srsName=\"osgb:BNG\"><gml:coordinates>"
                << at(0, 0) << " " << at(5, 0) << " " << at(5, 5)
                << "</gml:coordinates></gml:LineString></osgb:polyline></osgb:TopographicLine>"
                   "</osgb:topographicMember>\n";
            break;
        case 2:
            out << "<osgb:topographicMember><osgb:TopographicPoint fid=\"" << fid
                << "\"><osgb:featureCode>10179</osgb:featureCode><osgb:theme>Structures</osgb:"
                   "theme><osgb:descriptiveGroup>Structure</osgb:descriptiveGroup><osgb:make>"
                   "Manmade</osgb:make><osgb:orientation>450</osgb:orientation><osgb:point>"
                   "<gml:Point srsName=\"osgb:BNG\"><gml:coordinates>"
                << at(2, 2)
                << "</gml:coordinates></gml:Point></osgb:point></osgb:TopographicPoint>"
                   "</osgb:topographicMember>\n";
            break;
        default:
            // Texts fall on n = 3, 7, 11 and so on, so the house numbers run 3, 7 ... 199 and then
            // repeat: n = 203 is "House 3" again.
            out << "<osgb:cartographicMember><osgb:CartographicText fid=\"" << fid
                << "\"><osgb:featureCode>10026</osgb:featureCode><osgb:theme>Buildings</osgb:"
                   "theme><osgb:anchorPosition>4</osgb:anchorPosition><osgb:height>2</osgb:"
                   "height><osgb:orientation>900</osgb:orientation><osgb:textString>House "
                << n % 200
                << "</osgb:textString><osgb:point><gml:Point srsName=\"osgb:BNG\">"
                   "<gml:coordinates>"
                << at(1, 1)
                << "</gml:coordinates></gml:Point></osgb:point></osgb:CartographicText>"
                   "</osgb:cartographicMember>\n";
            break;
        }
    }
    // Written whatever the size, so `bytes` = 0 still gives a complete, empty collection.
    out << "</osgb:FeatureCollection>\n";
}

} // namespace qv::test
