// The words of the older style model's enumerated properties, and its unit texts.

#include "styles/TstyleMan.h"

#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"

#include <span>
#include <string_view>

namespace qv {

namespace {

struct Tword {
    int32_t code;
    std::string_view word;
};

using Twords = std::span<const Tword>;

std::string nameOf(Twords words, int32_t code, std::string_view fallback) {
    for (const Tword& w : words)
        if (w.code == code)
            return std::string(w.word);
    return std::string(fallback);
}

int32_t codeOf(Twords words, std::string_view text, int32_t fallback) {
    for (const Tword& w : words)
        if (w.word == text)
            return w.code;
    return fallback;
}

constexpr Tword arrows[]{{0, "none"},        {1, "simple"}, {2, "bubble"}, {3, "arrow"},
                         {4, "sharp arrow"}, {5, "blob"},   {6, "ring"}};
constexpr Tword arrowPaths[]{{0, "straight line"},
                             {1, "orthogonal line with horizontal arrow"},
                             {2, "orthogonal line with vertical arrow"},
                             {3, "curved line with horizontal arrow"},
                             {4, "curved line with vertical arrow"},
                             {5, "curved line"},
                             {6, "orthogonal line"}};
constexpr Tword captionBacks[]{{0, "none"}, {1, "rectangular panel"}, {2, "round cornered panel"}};
constexpr Tword captionFills[]{
    {0, "none"}, {1, "solid"}, {2, "transparent"}, {3, "with shadow"}, {4, "translucent"}};
constexpr Tword captions[]{{0, "none"}, {1, "normal"},   {2, "split circle"}, {3, "road name"},
                           {10, "id"},  {11, "caption"}, {12, "data"}};
constexpr Tword captionChoices[]{{0, "none"},
                                 {1, "default caption"},
                                 {2, "numeric ID"},
                                 {3, "area"},
                                 {4, "line length"},
                                 {5, "default caption + area"},
                                 {6, "numeric id + area"},
                                 {9, "style name"},
                                 {10, "coordinate"},
                                 {11, "Ordnance Survey grid ref (10-figure)"},
                                 {12, "Ordnance Survey grid ref (8-figure)"},
                                 {13, "Ordnance Survey grid ref (6-figure)"},
                                 {14, "Ordnance Survey field number"},
                                 {16, "object type"},
                                 {19, "z"},
                                 {20, "Quorvane 3 object ID"}};
constexpr int32_t captionChoiceData = 21;
constexpr int32_t captionChoiceExternalData = 22;
constexpr Tword lines[]{{19, "none"},
                        {20, "solid"},
                        {21, "dashed"},
                        {22, "dots"},
                        {23, "dot dash"},
                        {24, "dot dot dash"},
                        {25, "symbol"},
                        {26, "zig-zag"},
                        {27, "wavy"},
                        {29, "random wavy"},
                        {30, "custom"},
                        {32, "arrow"},
                        {33, "perpendicular arrow"},
                        {34, "ladder"}};
constexpr Tword alignments[]{
    {0, "upright"}, {1, "vertical axis follows line"}, {2, "horizontal axis follows line"}};
constexpr Tword fills[]{{0, "empty"},
                        {1, "solid"},
                        {2, "left hatch"},
                        {3, "right hatch"},
                        {4, "diamond hatch"},
                        {5, "vertical hatch"},
                        {6, "horizontal hatch"},
                        {7, "cross hatch"},
                        {8, "offset horizontal hatch"},
                        {9, "symbols"},
                        {10, "dots"},
                        {11, "bitmap"},
                        {20, "deciduous"},
                        {21, "conifer"},
                        {22, "orchard"},
                        {23, "mixed woodland"},
                        {24, "pasture"},
                        {25, "rocks"},
                        {26, "marsh"},
                        {27, "sand"}};
constexpr Tword justifies[]{{0, "centre"}, {1, "left"},         {2, "right"},     {100, "bottom"},
                            {500, "top"},  {1000, "stretched"}, {9999, "default"}};
constexpr Tword lineJustifies[]{
    {0, "no label"},    {1, "horizontal label"},  {2, "label centred on line"}, {3, "label above"},
    {4, "label below"}, {5, "label to the left"}, {6, "label to the right"}};
constexpr Tword texts[]{{0, "solid"}, {1, "outline"}, {2, "outline with fill"}};
constexpr Tword endtypes[]{{0, "none"},       {1, "blob"},        {2, "ring"},
                           {3, "arrow"},      {4, "squat arrow"}, {5, "medium arrow"},
                           {6, "fine arrow"}, {7, "junction"},    {8, "road junction"},
                           {9, "roundabout"}, {10, "hammerhead"}, {11, "tail"}};
constexpr Tword anchors[]{
    {0, "none"}, {1, "top left"}, {2, "top right"}, {3, "bottom left"}, {4, "bottom right"}};
constexpr Tword borders[]{
    {0, "none"}, {1, "single line"}, {2, "double line"}, {3, "asymetric double line"}};
constexpr Tword furnitures[]{
    {0, "none"}, {1, "simple text"}, {2, "enhanced metafile"}, {3, "bitmap file"}, {4, "main map"}};
constexpr Tword papers[]{{0, "custom"},       {1, "A4 landscape"}, {2, "A4 portrait"},
                         {3, "A3 landscape"}, {4, "A3 portrait"},  {5, "A2 landscape"},
                         {6, "A2 portrait"},  {7, "A1 landscape"}, {8, "A1 portrait"},
                         {9, "A0 landscape"}, {10, "A0 portrait"}};
constexpr Tword symbols[]{{1, "solid circle"},
                          {2, "empty circle"},
                          {3, "solid square"},
                          {4, "empty square"},
                          {5, "solid triangle"},
                          {6, "empty triangle"},
                          {7, "solid star"},
                          {8, "empty star"},
                          {9, "arrow"},
                          {10, "narrow arrow 75%"},
                          {11, "narrow arrow 50%"},
                          {12, "narrow arrow 25%"},
                          {13, "arrow head"},
                          {14, "question mark"},
                          {15, "font"},
                          {16, "target"},
                          {17, "diagonal cross"},
                          {18, "bitmap"},
                          {20, "split circle"},
                          {100, "deciduous tree"},
                          {101, "deciduous tree group"},
                          {102, "coniferous tree"},
                          {103, "coniferous tree group"},
                          {104, "pasture"},
                          {105, "pasture group"},
                          {106, "rock"},
                          {107, "rock group"},
                          {108, "marsh"},
                          {109, "marsh group"},
                          {110, "radio tower"},
                          {111, "lighthouse"},
                          {112, "wind generator"},
                          {113, "mound"},
                          {114, "airstrip"},
                          {115, "airport"},
                          {116, "heliport"},
                          {117, "lightship"},
                          {118, "windmill"},
                          {119, "battle"},
                          {120, "benchmark"},
                          {121, "flow arrow"},
                          {122, "cross"},
                          {123, "boundary post"},
                          {124, "pylon"},
                          {125, "flow direction"},
                          {1000, "none"}};
constexpr Tword trees[]{{0, "conic"}, {1, "globe"}, {2, "bell"}, {3, "spreading"}};
constexpr Tword objects[]{
    {0, "empty"},  {1, "point"},           {2, "line"},       {6, "polygon"},  {14, "range"},
    {15, "chart"}, {16, "legend"},         {17, "symbol"},    {18, "atlas"},   {19, "division"},
    {20, "text"},  {53, "compound style"}, {54, "attribute"}, {101, "header"}, {6, "fill"}};
constexpr Tword objectPlurals[]{{1, "points"}, {2, "lines"}, {6, "polygons"}, {20, "text"}};
constexpr Tword mods[]{{1, "fill colour"},     {2, "hatch colour"}, {4, "line colour"},
                       {5, "symbol colour"},   {6, "text colour"},  {51, "hatch spacing"},
                       {52, "hatch width"},    {53, "line width"},  {54, "symbol size"},
                       {55, "symbol spacing"}, {56, "text height"}};
constexpr Tword labels[]{{0, "none"},
                         {1, "caption"},
                         {2, "uid"},
                         {3, "area"},
                         {4, "length"},
                         {5, "data"},
                         {6, "external data"},
                         {7, "chart"},
                         {8, "style"},
                         {9, "os field number"},
                         {10, "os grid ref"},
                         {11, "os grid ref 10m"},
                         {12, "os grid ref 100m"}};
constexpr Tword effects[]{{0, "none"},
                          {1, "zigzag"},
                          {2, "diamonds"},
                          {3, "zipper"},
                          {4, "beads"},
                          {5, "crosses"},
                          {6, "diagonal crosses"},
                          {7, "hedge"},
                          {8, "arrow head"},
                          {20, "band"},
                          {21, "variable band"},
                          {22, "embankment"},
                          {23, "variable embankment"},
                          {24, "lines"},
                          {25, "random lines"},
                          {26, "sloped lines"},
                          {27, "dots"},
                          {28, "footsteps"}};
constexpr Tword textEffects[]{{0, "none"},           {1, "halo"},      {2, "gray halo"},
                              {3, "black halo"},     {4, "hard halo"}, {5, "gray hard halo"},
                              {6, "black hard halo"}};
constexpr Tword sizes[]{{0, "metres"}, {1, "feet"}, {2, "mm"}, {3, "inch"}, {4, "point"}};
constexpr Tword criteria[]{{0, "all"},  {1, "id"},      {2, "caption"}, {3, "style name"},
                           {4, "area"}, {5, "length"},  {6, "shape"},   {7, "object type"},
                           {8, "name"}, {9, "distance"}};
constexpr Tword relations[]{{0, "equal"},
                            {1, "less than"},
                            {2, "more than"},
                            {3, "less than or equal"},
                            {4, "more than or equal"},
                            {5, "not equal"},
                            {6, "starts with"},
                            {7, "contains"},
                            {8, "entirely or partially inside"},
                            {9, "entirely inside"}};
constexpr Tword relationAliases[]{{8, "inside"}, {9, "all inside"}};
constexpr Tword finds[]{{0, "criteria"}, {1, "NOT"}, {2, "AND"}, {3, "OR"}, {4, "SQL query"}};
constexpr Tword collars[]{{0, "none"}, {1, "simple"}, {2, "broad"}};
constexpr Tword grids[]{{0, "none"}, {1, "simple grid"}, {2, "major and minor grid"}};
constexpr Tword times[]{
    {0, "permanent"}, {1, "valid from"}, {2, "valid until"}, {3, "valid between"}, {4, "annual"},
    {5, "weekly"},    {6, "daily"},      {7, "never"},       {10, "now"},          {11, "fixed"}};
constexpr Tword ops[]{{0, "none"},
                      {1, "contains"},
                      {4, "="},
                      {5, "<>"},
                      {11, ">"},
                      {12, ">="},
                      {13, "<"},
                      {14, "<="},
                      {15, "not none"},
                      {20, "inside"},
                      {21, "all inside"},
                      {22, "closer than"},
                      {23, "not closer than"},
                      {24, "intersects"}};
constexpr Tword dataRules[]{{0, "none"},   {1, "add"},  {2, "average"}, {3, "highest"},
                            {4, "lowest"}, {5, "area"}, {6, "length"}};
constexpr Tword tokens[]{
    {1, "latlong"},           {2, "projection"},          {3, "scale"},        {4, "author"},
    {5, "project copyright"}, {6, "project description"}, {7, "project name"}, {8, "map copyright"},
    {9, "map description"},   {10, "map name"},           {11, "today"},       {12, "root"},
    {13, "centre"},           {14, "grid ref"},           {15, "company"}};

} // namespace

std::string TstyleMan::arrowName(int32_t code) {
    return nameOf(arrows, code, "none");
}
int32_t TstyleMan::arrowCode(std::string_view text) {
    return codeOf(arrows, text, 0);
}
std::string TstyleMan::arrowPathName(int32_t code) {
    return nameOf(arrowPaths, code, "");
}
int32_t TstyleMan::arrowPathCode(std::string_view text) {
    return codeOf(arrowPaths, text, 5);
}
std::string TstyleMan::captionbackName(int32_t code) {
    return nameOf(captionBacks, code, "");
}
int32_t TstyleMan::captionbackCode(std::string_view text) {
    return codeOf(captionBacks, text, 0);
}
std::string TstyleMan::captionfillName(int32_t code) {
    return nameOf(captionFills, code, "");
}
int32_t TstyleMan::captionfillCode(std::string_view text) {
    return codeOf(captionFills, text, 0);
}
std::string TstyleMan::captionName(int32_t code) {
    return nameOf(captions, code, "none");
}
int32_t TstyleMan::captionCode(std::string_view text) {
    return codeOf(captions, text, 0);
}

std::string TstyleMan::captionChoiceName(int32_t code) {
    if (code == captionChoiceData)
        return "data";
    if (code == captionChoiceExternalData)
        return "external data";
    return nameOf(captionChoices, code, "default caption");
}

int32_t TstyleMan::captionChoiceCode(std::string_view text) {
    const int32_t code = codeOf(captionChoices, text, -1);
    if (code >= 0)
        return code;
    if (text.starts_with("data"))
        return captionChoiceData;
    if (text.starts_with("external data"))
        return captionChoiceExternalData;
    return 1;
}

std::string TstyleMan::lineName(int32_t code) {
    return nameOf(lines, code, "none");
}
int32_t TstyleMan::lineCode(std::string_view text) {
    return codeOf(lines, text, 19);
}
std::string TstyleMan::alignmentName(int32_t code) {
    return nameOf(alignments, code, "");
}
int32_t TstyleMan::alignmentCode(std::string_view text) {
    return codeOf(alignments, text, 0);
}
std::string TstyleMan::FillName(int32_t code) {
    return nameOf(fills, code, "");
}
int32_t TstyleMan::FillCode(std::string_view text) {
    return text.empty() ? -1 : codeOf(fills, text, 0);
}
bool TstyleMan::isHatchFill(int32_t code) {
    return code >= 2 && code <= 8;
}
std::string TstyleMan::JustifyName(int32_t code) {
    return nameOf(justifies, code, "");
}
int32_t TstyleMan::JustifyCode(std::string_view text) {
    return codeOf(justifies, text, 1);
}
std::string TstyleMan::lineJustifyName(int32_t code) {
    return nameOf(lineJustifies, code, "");
}
int32_t TstyleMan::lineJustifyCode(std::string_view text) {
    return codeOf(lineJustifies, text, 1);
}
std::string TstyleMan::textName(int32_t code) {
    return nameOf(texts, code, "");
}
int32_t TstyleMan::textCode(std::string_view text) {
    return codeOf(texts, text, 0);
}
std::string TstyleMan::endtypeName(int32_t code) {
    return nameOf(endtypes, code, "none");
}
int32_t TstyleMan::endtypeCode(std::string_view text) {
    return codeOf(endtypes, text, 0);
}
std::string TstyleMan::anchorName(int32_t code) {
    return nameOf(anchors, code, "none");
}
int32_t TstyleMan::anchorCode(std::string_view text) {
    return codeOf(anchors, text, 1);
}
std::string TstyleMan::borderName(int32_t code) {
    return nameOf(borders, code, "");
}
int32_t TstyleMan::borderCode(std::string_view text) {
    return codeOf(borders, text, 1);
}
std::string TstyleMan::furnitureName(int32_t code) {
    return nameOf(furnitures, code, "");
}
int32_t TstyleMan::furnitureCode(std::string_view text) {
    return codeOf(furnitures, text, 0);
}
std::string TstyleMan::paperName(int32_t code) {
    return nameOf(papers, code, "");
}
int32_t TstyleMan::paperCode(std::string_view text) {
    return codeOf(papers, text, 0);
}
std::string TstyleMan::SymbolName(int32_t code) {
    return nameOf(symbols, code, "");
}
int32_t TstyleMan::SymbolCode(std::string_view text) {
    return codeOf(symbols, plat::asciiLower(text), 3);
}
std::string TstyleMan::TreeFromCode(int32_t code) {
    return nameOf(trees, code, "");
}
int32_t TstyleMan::TreeFromName(std::string_view text) {
    return codeOf(trees, plat::asciiLower(text), 0);
}
std::string TstyleMan::ObjectName(int32_t obType) {
    return nameOf(objects, obType, "");
}
int32_t TstyleMan::ObjectCode(std::string_view text) {
    return codeOf(objects, text, 6);
}
std::string TstyleMan::ObjectNames(int32_t obType) {
    return nameOf(objectPlurals, obType, "");
}
std::string TstyleMan::ModName(int32_t code) {
    return nameOf(mods, code, "fill colour");
}
int32_t TstyleMan::ModCode(std::string_view text) {
    return codeOf(mods, text, 1);
}
std::string TstyleMan::labelName(int32_t code) {
    return nameOf(labels, code, "caption");
}
int32_t TstyleMan::labelCode(std::string_view text) {
    return codeOf(labels, text, 1);
}
std::string TstyleMan::EffectFromCode(int32_t code) {
    return nameOf(effects, code, "");
}
int32_t TstyleMan::EffectFromName(std::string_view text) {
    return codeOf(effects, text, 0);
}
std::string TstyleMan::TextEffectFromCode(int32_t code) {
    return nameOf(textEffects, code, "none");
}
int32_t TstyleMan::TextEffectFromName(std::string_view text) {
    return codeOf(textEffects, text, 0);
}
std::string TstyleMan::sizeFromCode(int32_t code) {
    return nameOf(sizes, code, "metres");
}
int32_t TstyleMan::sizeFromName(std::string_view text) {
    return codeOf(sizes, text, 0);
}
std::string TstyleMan::criteriaFromCode(int32_t code) {
    return nameOf(criteria, code, "invalid");
}
int32_t TstyleMan::criteriaFromName(std::string_view text) {
    return codeOf(criteria, text, -1);
}
std::string TstyleMan::RelationFromCode(int32_t code) {
    return nameOf(relations, code, "invalid");
}
int32_t TstyleMan::RelationFromName(std::string_view text) {
    return codeOf(relations, text, codeOf(relationAliases, text, -1));
}
std::string TstyleMan::FindFromCode(int32_t code) {
    return nameOf(finds, code, "criteria");
}
int32_t TstyleMan::FindFromName(std::string_view text) {
    return codeOf(finds, text, 0);
}
std::string TstyleMan::NameFromCollar(int32_t code) {
    return nameOf(collars, code, "none");
}
int32_t TstyleMan::CollarFromName(std::string_view text) {
    return codeOf(collars, text, 0);
}
std::string TstyleMan::NameFromGrid(int32_t code) {
    return nameOf(grids, code, "none");
}
int32_t TstyleMan::gridFromName(std::string_view text) {
    return codeOf(grids, text, 0);
}
std::string TstyleMan::NameFromTime(int32_t code) {
    return nameOf(times, code, "");
}
int32_t TstyleMan::TimeFromName(std::string_view text) {
    return codeOf(times, text, 0);
}
std::string TstyleMan::toolname(int32_t code) {
    return Tos::toolname(code);
}
int32_t TstyleMan::ToolCode(std::string_view text) {
    return Tos::toolcode(text);
}
std::string TstyleMan::opStr(int32_t code) {
    return nameOf(ops, code, "=");
}
int32_t TstyleMan::OpCode(std::string_view text) {
    return codeOf(ops, text, 4);
}
std::string TstyleMan::DataRuleName(int32_t code) {
    return nameOf(dataRules, code, "none");
}
int32_t TstyleMan::DataRuleCode(std::string_view text) {
    return codeOf(dataRules, text, 0);
}
std::string TstyleMan::TokenName(int32_t code) {
    return nameOf(tokens, code, "");
}
int32_t TstyleMan::TokenCode(std::string_view text) {
    return codeOf(tokens, text, 0);
}

// ---- unit texts

namespace {

// A number typed by the user: the locale's form when the services object is there.
double readUserNumber(std::string_view text) {
    return os ? os->StrToDouble(text) : Tos::StrToDoubleUK(text);
}

int32_t groundUnit() {
    return units ? units->LinearUnits : 2;
}

int32_t paperUnit() {
    return units ? units->PaperUnits : 4;
}

double toMetres(double value, int32_t unit) {
    return units ? units->ToMetric(value, unit) : value;
}

double fromMetres(double metres, int32_t unit) {
    return units ? units->FromMetric(metres, unit) : metres;
}

std::string unitName(int32_t unit) {
    return units ? units->shortUnitName(unit) : std::string();
}

} // namespace

std::string TstyleMan::worldToMetric(std::string_view text) {
    return Tos::DoubleToStrUK(6, toMetres(readUserNumber(text), groundUnit()));
}

std::string TstyleMan::ToMetric(std::string_view text) {
    return Tos::DoubleToStrUK(6, toMetres(readUserNumber(text), paperUnit()) * 1000.0);
}

std::string TstyleMan::worldFromMetric(double metres) {
    return Tos::DoubleToStrUK(2, fromMetres(metres, groundUnit()));
}

std::string TstyleMan::FromMetric(double millimetres) {
    return Tos::DoubleToStrUK(2, fromMetres(millimetres / 1000.0, paperUnit()));
}

std::string TstyleMan::worldUnitStr() {
    return unitName(groundUnit());
}

std::string TstyleMan::UnitStr(bool sizeOnTheGround) {
    return unitName(sizeOnTheGround ? groundUnit() : paperUnit());
}

void TstyleMan::SizeCaption(plat::gfx::Canvas& canvas, const plat::ui::TControl* edit,
                            const std::string& caption, bool sizeOnGround) {
    if (!fontman)
        return;
    fontman->CaptionL(canvas, edit, word("styles", caption));
    fontman->CaptionR(canvas, edit, UnitStr(sizeOnGround));
}

} // namespace qv
