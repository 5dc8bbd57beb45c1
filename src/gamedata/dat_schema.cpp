// The constant record schema: the eleven record types, the Spyinfo descriptor and the
// keyword tables, one row per keyword in slot order.
#include "gamedata/dat_schema.h"

namespace vh {

namespace {

using enum ValueKind;

// type_mask values of the word-list keywords.
constexpr uint16_t M_UNIT = 0x0001;
// Single-type masks carry the same bit as the type_bit column of their type's row in RECORD_TYPES,
// here 0x0002 for Building. The two are written out separately, so a changed bit has to be changed
// in both places, and in the combined masks below, which are plain sums of these bits.
constexpr uint16_t M_BUILDING = 0x0002;
constexpr uint16_t M_INVENTION = 0x0004;
// The step from 0x0004 to 0x0010 leaves out 0x0008, the type_bit of Nation. None of the masks here
// contains that bit, so no word-list keyword has Nation in its type_mask.
constexpr uint16_t M_TERRAIN = 0x0010;
constexpr uint16_t M_WORK = 0x0020;
// Shared by startgoverment of Nation and the three lists with which a Goverment record refers to
// its own type.
constexpr uint16_t M_GOVERMENT = 0x0040;
constexpr uint16_t M_RELATION = 0x0080;
// The extralist mask of every type that has that keyword, except Building, which uses the wider
// M_BUILDING_EXTRA.
constexpr uint16_t M_EXTRA = 0x0100;
// 0x00F7 is 0x00FF without 0x0008: the first eight types less Nation. Extra, at 0x0100, is outside
// it too, although the merge row of the Extra table uses this mask.
constexpr uint16_t M_ADDREM = 0x00F7;        // addlist, remlist, merge
// 0x0047 = 0x0040 + 0x0004 + 0x0002 + 0x0001, so Goverment, Invention, Building and Unit. The
// merge rows of Goverment and Relation still take the full M_ADDREM.
constexpr uint16_t M_ADDREM_SMALL = 0x0047;  // addlist, remlist of Goverment and Relation
constexpr uint16_t M_UNIT_BUILDING = 0x0003;
// 0x0015 = 0x0010 + 0x0004 + 0x0001: Terrain, Invention and Unit, but not Building. Only
// villagelist uses it.
constexpr uint16_t M_VILLAGE = 0x0015;
// 0x0127 = 0x0100 + 0x0020 + 0x0007: Extra and Work on top of Unit, Building and Invention.
constexpr uint16_t M_BUILDING_EXTRA = 0x0127;
// 0x0177 adds Terrain (0x0010) and Goverment (0x0040) to M_BUILDING_EXTRA. Of the first nine
// types, Nation and Relation are left out.
constexpr uint16_t M_EXTRA_LISTS = 0x0177;

// list_flags values.
constexpr uint8_t L_04 = 0x04;
// Bits 0x04 and 0x01. It differs from L_06 in two bits, not one, so neither value contains the
// other; test single bits instead of comparing sizes.
constexpr uint8_t L_05 = 0x05;
constexpr uint8_t L_06 = 0x06;
// L_06 with 0x20 added, so a test for either bit of L_06 also holds for the three unithelp lists
// that use this value.
constexpr uint8_t L_26 = 0x26;

// Closes each keyword table. The null name is what tells it from a real row, since its slot 0 is
// also the slot of a table's first keyword. It is not included in a type's keyword_count: the Unit
// table has 39 rows with this one and a count of 38.
constexpr KeywordDef END = {nullptr, 0, ValueKind{0}, 0, 0, 0};

// Slots must run from 0 without gaps in row order, because a record's value i belongs to the
// keyword with slot i. The row count is also part of the image format: the parser compares each
// record's property count with keyword_count and ends the run on a difference, so a new row here
// needs 39 in RECORD_TYPES and images built to match. The kind column does not steer the parser,
// which follows the kind byte stored before each value.
constexpr KeywordDef UNIT_KEYWORDS[] = {
    {"turns", 0, Triple, 2, 0, 0},
    {"attack", 1, Triple, 2, 0, 0},
    {"defence", 2, Triple, 2, 0, 0},
    {"fuel", 3, Integer, 0, 0, 0},
    {"carryspace", 4, Triple, 0, 0, 0},
    {"visibility", 5, Triple, 0, 0, 0},
    {"morale", 6, Triple, 0, 0, 0},
    {"attack2", 7, Triple, 2, 0, 0},
    {"ammoperturn", 8, Triple, 0, 0, 0},
    {"needfood", 9, Triple, 2, 0, 0},
    {"needresource", 10, Triple, 2, 0, 0},
    {"needgold", 11, Triple, 2, 0, 0},
    {"hate", 12, Triple, 2, 0, 0},
    {"buildresource", 13, Triple, 0, 0, 0},
    {"type", 14, Integer, 0, 0, 0},
    {"usesfuel", 15, YesNo, 0, 0, 0},
    {"minlevel", 16, Integer, 0, 0, 0},
    {"maxlevel", 17, Integer, 0, 0, 0},
    {"guntype", 18, Triple, 0, 0, 0},
    {"gundistance", 19, Triple, 0, 0, 0},
    {"gunheight", 20, Triple, 0, 0, 0},
    {"popuremoved", 21, Integer, 0, 0, 0},
    {"hero", 22, YesNo, 0, 0, 0},
    {"iconcoord", 23, WordPair, 0, 0, 0},
    {"attacksound1", 24, String, 0, 0, 0},
    {"attacksound2", 25, String, 0, 0, 0},
    {"carrylist", 26, WordList, 0, M_UNIT, L_06},
    {"worklist", 27, WordList, 0, M_WORK, L_06},
    {"movelist", 28, WordList, 0, M_TERRAIN, L_05},
    {"ignoremovelist", 29, WordList, 0, M_TERRAIN, L_06},
    {"extralist", 30, WordList, 0, M_EXTRA, L_06},
    {"addlist", 31, WordList, 0, M_ADDREM, L_06},
    {"remlist", 32, WordList, 0, M_ADDREM, L_06},
    {"unithelpmove", 33, WordList, 0, M_TERRAIN, L_26},
    {"unithelpnotmove", 34, WordList, 0, M_TERRAIN, L_26},
    {"unithelpcarry", 35, WordList, 0, M_UNIT, L_26},
    {"merge", 36, WordList, 0, M_ADDREM, L_06},
    {"startunit", 37, Integer, 0, 0, 0},
    END,
};

// The RECORD_TYPES row repeats the slots of extralist, addlist, remlist, iconcoord and merge as
// numbers, here 28, 26, 27, 21 and 29. Inserting a row above any of them shifts its slot, and the
// number there has to follow.
constexpr KeywordDef BUILDING_KEYWORDS[] = {
    {"buildresource", 0, Triple, 0, 0, 0},
    {"food", 1, Triple, 2, 0, 0},
    {"resource", 2, Triple, 2, 0, 0},
    {"gold", 3, Triple, 2, 0, 0},
    {"tax", 4, Triple, 2, 0, 0},
    {"growth", 5, Triple, 2, 0, 0},
    {"growthlimit", 6, Triple, 0, 0, 0},
    {"luxury", 7, Triple, 2, 0, 0},
    {"happy", 8, Triple, 2, 0, 0},
    {"unhappy", 9, Triple, 2, 0, 0},
    {"science", 10, Triple, 2, 0, 0},
    {"pollution", 11, Triple, 3, 0, 0},
    {"corruption", 12, Triple, 3, 0, 0},
    {"missilejammer", 13, Triple, 3, 0, 0},
    {"defence", 14, Triple, 3, 0, 0},
    {"airdefence", 15, Triple, 3, 0, 0},
    {"startexperience", 16, Triple, 2, 0, 0},
    {"expperturn", 17, Triple, 2, 0, 0},
    {"repair", 18, Triple, 2, 0, 0},
    {"type", 19, Triple, 0, 0, 0},
    {"wonder", 20, YesNo, 0, 0, 0},
    {"iconcoord", 21, WordPair, 0, 0, 0},
    {"mapcoord", 22, WordPair, 0, 0, 0},
    {"points", 23, Triple, 0, 0, 0},
    {"allowlist", 24, WordList, 0, M_UNIT_BUILDING, L_06},
    {"disallowlist", 25, WordList, 0, M_UNIT_BUILDING, L_06},
    {"addlist", 26, WordList, 0, M_ADDREM, L_06},
    {"remlist", 27, WordList, 0, M_ADDREM, L_06},
    {"extralist", 28, WordList, 0, M_BUILDING_EXTRA, L_06},
    {"merge", 29, WordList, 0, M_ADDREM, L_06},
    END,
};

// The same keyword can have another kind in another table: points is an Integer here but a Triple
// for Building, Nation and Terrain. PropertyValue::number turns a raw 2500 into 2500.0 for an
// Integer and into 2.5 for a Triple.
constexpr KeywordDef INVENTION_KEYWORDS[] = {
    {"techpoints", 0, Triple, 0, 0, 0},
    {"points", 1, Integer, 0, 0, 0},
    {"unique", 2, YesNo, 0, 0, 0},
    {"onlyfirst", 3, YesNo, 0, 0, 0},
    {"iconcoord", 4, WordPair, 0, 0, 0},
    {"addlist", 5, WordList, 0, M_ADDREM, L_06},
    {"remlist", 6, WordList, 0, M_ADDREM, L_06},
    {"extralist", 7, WordList, 0, M_EXTRA, L_06},
    {"merge", 8, WordList, 0, M_ADDREM, L_06},
    END,
};

// Nation records have data beyond these properties: after all sections and the Spyinfo entries,
// the image holds one string list per Nation record, which the parser matches to the records by
// order alone.
constexpr KeywordDef NATION_KEYWORDS[] = {
    {"color", 0, Triple, 0, 0, 0},
    {"iconcoord", 1, WordPair, 0, 0, 0},
    {"points", 2, Triple, 0, 0, 0},
    {"leader", 3, String, 0, 0, 0},
    {"starttech", 4, WordList, 0, M_INVENTION, L_06},
    {"startgoverment", 5, WordList, 0, M_GOVERMENT, L_06},
    {"capitalbuilding", 6, WordList, 0, M_BUILDING, L_06},
    {"extralist", 7, WordList, 0, M_EXTRA, L_06},
    {"addlist", 8, WordList, 0, M_ADDREM, L_06},
    {"remlist", 9, WordList, 0, M_ADDREM, L_06},
    {"merge", 10, WordList, 0, M_ADDREM, L_06},
    END,
};

// Two colour-like keywords differ in form: mapcolor is a ByteTriple, three bytes in the image read
// through PropertyValue::bytes(), while Nation's color is a Triple of twelve bytes read through
// number(). Asking a ByteTriple for number() gives 0.0.
constexpr KeywordDef TERRAIN_KEYWORDS[] = {
    {"food", 0, Triple, 2, 0, 0},
    {"resource", 1, Triple, 2, 0, 0},
    {"gold", 2, Triple, 2, 0, 0},
    {"defence", 3, Triple, 3, 0, 0},
    {"airdefence", 4, Triple, 3, 0, 0},
    {"height", 5, Triple, 0, 0, 0},
    {"density", 6, Triple, 3, 0, 0},
    {"movement", 7, Triple, 2, 0, 0},
    {"heatmin", 8, Triple, 1, 0, 0},
    {"heatmax", 9, Triple, 1, 0, 0},
    {"moisturemin", 10, Triple, 1, 0, 0},
    {"moisturemax", 11, Triple, 1, 0, 0},
    {"startterrainprob", 12, Triple, 1, 0, 0},
    {"probability", 13, Triple, 3, 0, 0},
    {"type", 14, Triple, 0, 0, 0},
    {"connect", 15, Triple, 0, 0, 0},
    {"ignore", 16, YesNo, 0, 0, 0},
    {"canhide", 17, YesNo, 0, 0, 0},
    {"improvement", 18, YesNo, 0, 0, 0},
    {"mapcolor", 19, ByteTriple, 0, 0, 0},
    {"iconcoord", 20, WordPair, 0, 0, 0},
    {"points", 21, Triple, 0, 0, 0},
    {"possiblelist", 22, WordList, 0, M_TERRAIN, L_06},
    {"notpossiblelist", 23, WordList, 0, M_TERRAIN, L_06},
    {"multiterrainlist", 24, WordList, 0, M_TERRAIN, L_06},
    {"addlist", 25, WordList, 0, M_ADDREM, L_06},
    {"remlist", 26, WordList, 0, M_ADDREM, L_06},
    {"extralist", 27, WordList, 0, M_EXTRA, L_06},
    {"villageflag", 28, Triple, 0, 0, 0},
    {"villagemingold", 29, Triple, 0, 0, 0},
    {"villagemaxgold", 30, Triple, 0, 0, 0},
    {"villagelist", 31, WordList, 0, M_VILLAGE, L_04},
    {"merge", 32, WordList, 0, M_ADDREM, L_06},
    END,
};

// IdCode values are read exactly like Integer and YesNo ones, as one signed 32-bit number in
// raw[0]. The turns keyword is a whole number here, whereas Unit's is a fixed-point Triple.
constexpr KeywordDef WORK_KEYWORDS[] = {
    {"turns", 0, Integer, 0, 0, 0},
    {"turntype", 1, Integer, 0, 0, 0},
    {"buildintype", 2, Integer, 0, 0, 0},
    {"killunit", 3, YesNo, 0, 0, 0},
    {"workid", 4, IdCode, 0, 0, 0},
    {"keyshortcut", 5, IdCode, 0, 0, 0},
    {"radius", 6, Integer, 0, 0, 0},
    {"maxsettlepopu", 7, Integer, 0, 0, 0},
    {"sound", 8, String, 0, 0, 0},
    {"iconcoord", 9, WordPair, 0, 0, 0},
    {"workcoord", 10, WordPair, 0, 0, 0},
    {"terrainsrequired", 11, WordList, 0, M_TERRAIN, L_06},
    {"addlist", 12, WordList, 0, M_ADDREM, L_06},
    {"remlist", 13, WordList, 0, M_ADDREM, L_06},
    {"extralist", 14, WordList, 0, M_EXTRA, L_06},
    {"createlist", 15, WordList, 0, M_TERRAIN, L_06},
    {"removelist", 16, WordList, 0, M_TERRAIN, L_06},
    {"merge", 17, WordList, 0, M_ADDREM, L_06},
    END,
};

// merge is not the last keyword here: three Integer rows follow it, so its slot has to be taken
// from the merge column of RECORD_TYPES (29) and not from keyword_count - 1, which is 32.
constexpr KeywordDef GOVERMENT_KEYWORDS[] = {
    {"growth", 0, Triple, 0, 0, 0},
    {"maxpositivepeople", 1, Triple, 0, 0, 0},
    {"buymultiplier", 2, Triple, 2, 0, 0},
    {"angrymultiplier", 3, Triple, 2, 0, 0},
    {"constantcorruption", 4, Triple, 3, 0, 0},
    {"capitalcorruption", 5, Triple, 3, 0, 0},
    {"corruptionmodifier", 6, Triple, 2, 0, 0},
    {"sellmultiplier", 7, Triple, 2, 0, 0},
    {"negativegoldmultiplier", 8, Triple, 2, 0, 0},
    {"negativegoldlimit", 9, Triple, 2, 0, 0},
    {"townrepair", 10, Triple, 2, 0, 0},
    {"terrainrepair", 11, Triple, 2, 0, 0},
    {"unitfood", 12, Triple, 2, 0, 0},
    {"unitresource", 13, Triple, 2, 0, 0},
    {"unitgold", 14, Triple, 2, 0, 0},
    {"unitpeople", 15, Triple, 0, 0, 0},
    {"terrainlimit", 16, Triple, 0, 0, 0},
    {"angryluxury", 17, Triple, 0, 0, 0},
    {"happyluxury", 18, Triple, 0, 0, 0},
    {"declarewar", 19, YesNo, 0, 0, 0},
    {"bordercross", 20, YesNo, 0, 0, 0},
    {"collapse", 21, YesNo, 0, 0, 0},
    {"iconcoord", 22, WordPair, 0, 0, 0},
    {"anarchygoverment", 23, WordList, 0, M_GOVERMENT, L_06},
    {"changegoverment", 24, WordList, 0, M_GOVERMENT, L_06},
    {"govermentlist", 25, WordList, 0, M_GOVERMENT, L_05},
    {"addlist", 26, WordList, 0, M_ADDREM_SMALL, L_06},
    {"remlist", 27, WordList, 0, M_ADDREM_SMALL, L_06},
    {"extralist", 28, WordList, 0, M_EXTRA, L_06},
    {"merge", 29, WordList, 0, M_ADDREM, L_06},
    {"maxtax", 30, Integer, 0, 0, 0},
    {"maxelvis", 31, Integer, 0, 0, 0},
    {"maxsci", 32, Integer, 0, 0, 0},
    END,
};

// newrelations is the one list that refers to Relation alone; addlist and remlist use the small
// mask, which lacks the Relation bit.
constexpr KeywordDef RELATION_KEYWORDS[] = {
    {"type", 0, Integer, 0, 0, 0},
    {"showborder", 1, YesNo, 0, 0, 0},
    {"bordercross", 2, YesNo, 0, 0, 0},
    {"allowtownarea", 3, YesNo, 0, 0, 0},
    {"seemap", 4, YesNo, 0, 0, 0},
    {"friendly", 5, YesNo, 0, 0, 0},
    {"warpunits", 6, YesNo, 0, 0, 0},
    {"unittradeturns", 7, Integer, 0, 0, 0},
    {"iconcoord", 8, WordPair, 0, 0, 0},
    {"newrelations", 9, WordList, 0, M_RELATION, L_06},
    {"addlist", 10, WordList, 0, M_ADDREM_SMALL, L_06},
    {"remlist", 11, WordList, 0, M_ADDREM_SMALL, L_06},
    {"extralist", 12, WordList, 0, M_EXTRA, L_06},
    {"merge", 13, WordList, 0, M_ADDREM, L_06},
    END,
};

// Six of these lists have list_flags 0, so zero flags do not mean that a keyword is no list; the
// kind column decides that. With no addlist, remlist, extralist or iconcoord here, the matching
// RECORD_TYPES columns are -1, and code that indexes by them must test for it first.
constexpr KeywordDef EXTRA_KEYWORDS[] = {
    {"singletownlist", 0, WordList, 0, M_EXTRA_LISTS, L_06},
    {"multitownlist", 1, WordList, 0, M_EXTRA_LISTS, 0},
    {"singlealllist", 2, WordList, 0, M_EXTRA_LISTS, L_06},
    {"multialllist", 3, WordList, 0, M_EXTRA_LISTS, 0},
    {"singlecontinentlist", 4, WordList, 0, M_EXTRA_LISTS, 0},
    {"multicontinentlist", 5, WordList, 0, M_EXTRA_LISTS, 0},
    {"replacetownlist", 6, WordList, 0, M_EXTRA_LISTS, 0},
    {"replacealllist", 7, WordList, 0, M_EXTRA_LISTS, 0},
    {"merge", 8, WordList, 0, M_ADDREM, L_06},
    END,
};

// Laid out two keywords to a line, still in slot order from 0 to 28. The image has no Spyinfo
// records, so these rows describe no stored property values; the parser reads just one KeywordInfo
// entry for each.
constexpr KeywordDef SPYINFO_KEYWORDS[] = {
    {"income", 0, Fixed, 2, 0, 0},         {"cost", 1, Fixed, 2, 0, 0},
    {"landsize", 2, Fixed, 0, 0, 0},       {"units", 3, Fixed, 0, 0, 0},
    {"towns", 4, Fixed, 0, 0, 0},          {"population", 5, Fixed, 0, 0, 0},
    {"techlevel", 6, Fixed, 3, 0, 0},      {"score", 7, Fixed, 2, 0, 0},
    {"food", 8, Fixed, 2, 0, 0},           {"resource", 9, Fixed, 2, 0, 0},
    {"gold", 10, Fixed, 2, 0, 0},          {"tax", 11, Fixed, 2, 0, 0},
    {"growth", 12, Fixed, 0, 0, 0},        {"luxury", 13, Fixed, 2, 0, 0},
    {"science", 14, Fixed, 2, 0, 0},       {"pollution", 15, Fixed, 3, 0, 0},
    {"corruption", 16, Fixed, 3, 0, 0},    {"rating", 17, Fixed, 3, 0, 0},
    {"gnp", 18, Fixed, 2, 0, 0},           {"literacy", 19, Fixed, 3, 0, 0},
    {"disease", 20, Fixed, 3, 0, 0},       {"lifeexpect", 21, Fixed, 2, 0, 0},
    {"familysize", 22, Fixed, 2, 0, 0},    {"militaryservice", 23, Fixed, 2, 0, 0},
    {"productivity", 24, Fixed, 2, 0, 0},  {"improvement", 25, Fixed, 3, 0, 0},
    {"militaryunits", 26, Fixed, 0, 0, 0}, {"turns", 27, Fixed, 0, 0, 0},
    {"nations", 28, Fixed, 0, 0, 0},       END,
};

}  // namespace

// Columns: name, plural, type_bit, base_slot, capacity, aux_number, extra_size, extralist,
// addlist, remlist, iconcoord, merge, keywords, keyword_count.
constexpr std::array<RecordType, RECORD_TYPE_COUNT + 1> RECORD_TYPES = {{
    {"Unit", "Units", 0x0001, 2000, 2000, 341, 160, 30, 31, 32, 23, 36, UNIT_KEYWORDS, 38},
    {"Building", "Buildings", 0x0002, 4000, 2000, 322, 12, 28, 26, 27, 21, 29, BUILDING_KEYWORDS,
     30},
    {"Invention", "Inventions", 0x0004, 6000, 2000, 329, 48, 7, 5, 6, 4, 8, INVENTION_KEYWORDS, 9},
    {"Nation", "Nations", 0x0008, 8000, 2000, 334, 12, 7, 8, 9, 1, 10, NATION_KEYWORDS, 11},
    {"Terrain", "Terrains", 0x0010, 10000, 2000, 340, 18, 27, 25, 26, 20, 32, TERRAIN_KEYWORDS, 33},
    {"Work", "Works", 0x0020, 12000, 2000, 343, 4, 14, 12, 13, 9, 17, WORK_KEYWORDS, 18},
    {"Goverment", "Goverments", 0x0040, 14000, 2000, 327, 4, 28, 26, 27, 22, 29, GOVERMENT_KEYWORDS,
     33},
    {"Relation", "Relations", 0x0080, 16000, 2000, 338, 4, 12, 10, 11, 8, 13, RELATION_KEYWORDS,
     14},
    {"Extra", "Extras", 0x0100, 18000, 2000, 69, 4, -1, -1, -1, -1, 8, EXTRA_KEYWORDS, 9},
    {"Text", "Texts", 0x0200, 20000, 2000, 0, 4, -1, -1, -1, -1, -1, nullptr, 2},
    {"Constant", "Constants", 0x0400, 22000, 2000, 0, 4, -1, -1, -1, -1, -1, nullptr, 1},
    {nullptr, nullptr, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, nullptr, 0},
}};

// Kept apart from RECORD_TYPES because it has no section with a record count: the parser passes it
// to read_keyword_infos alone, which uses only the 29. That number must equal the rows before END,
// or the Nation string lists that follow would be read from the wrong offset. base_slot and
// capacity are -1, as it has no place in the record table, and its type_bit 0xFFFF overlaps every
// real type's bit, so it cannot be used to pick out one type.
constexpr RecordType SPYINFO_TYPE = {
    "Spyinfo", "Spyinfos", 0xFFFF, -1, -1, 0, 0, -1, -1, -1, -1, -1, SPYINFO_KEYWORDS, 29,
};

}  // namespace vh
