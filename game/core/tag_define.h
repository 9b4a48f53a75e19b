/*
 * Holds the strings that tie code to scene and animator data: collider tags in one struct,
 * animator parameter names in the other. The constants are compile-time views of literals, so they
 * own no memory and stay valid for the whole run. Their text has to equal the spelling used in the
 * data, since a mismatch compiles and shows up only as a tag or parameter that is not found.
 */
#pragma once
// Tags of the trigger colliders the contact handler dispatches on.
#include <string_view>

// Comparison of string views is case-sensitive, and the tags mix styles, so a tag's case is part
// of its value. Renaming a constant is harmless; changing its text breaks the match with tagged
// scenes.
struct TagDefine {
    static constexpr std::string_view Die = "Die";
    // Compare whole tags: a prefix test for "Die" would also accept "Die2", just as "cotdichuyen"
    // is a prefix of "cotdichuyen1".
    static constexpr std::string_view Die2 = "Die2";
    static constexpr std::string_view Win = "Win";
    static constexpr std::string_view NhayVuotRao = "NhayVuotRao";
    static constexpr std::string_view NhayDuTuong = "NhayDuTuong";
    static constexpr std::string_view NhayLonNguoi = "NhayLonNguoi";
    static constexpr std::string_view NhayXuongTrampoline = "NhayXuongTrampoline";
    static constexpr std::string_view NhayLenTuTrampoline = "NhayLenTuTrampoline";
    static constexpr std::string_view TruotMang = "TruotMang";
    static constexpr std::string_view TruotDai = "TruotDai";
    static constexpr std::string_view windowjump = "windowjump";
    static constexpr std::string_view cotdichuyen = "cotdichuyen";
    static constexpr std::string_view cotdichuyen1 = "cotdichuyen1";
    static constexpr std::string_view chaytrentuong = "chaytrentuong";
    static constexpr std::string_view nhayxa = "nhayxa";
    static constexpr std::string_view slide = "slide";
    static constexpr std::string_view police = "police";
    static constexpr std::string_view ducancau = "ducancau";
    static constexpr std::string_view cancaudi = "cancaudi";
    static constexpr std::string_view star = "star";
    static constexpr std::string_view jumpxuongthap = "jumpxuongthap";
    static constexpr std::string_view jumpBuildings = "jumpBuildings";
    static constexpr std::string_view nhaynghieng = "nhaynghieng";
    static constexpr std::string_view item = "item";
    static constexpr std::string_view nhaydu = "nhaydu";
    static constexpr std::string_view Player = "Player";
    static constexpr std::string_view truotvan = "truotvan";
    static constexpr std::string_view roitudo = "roitudo";
    static constexpr std::string_view truottangtoc = "truottangtoc";
    static constexpr std::string_view DuDay = "DuDay";
    // Lower case on purpose: scenes were tagged with this spelling.
    static constexpr std::string_view ReloadItemchar = "reloaditemchar";
};

// Names of the runner's animator parameters: integers, except `die`, a trigger.
struct ParameterName {
    // Some parameters share their exact text with a tag, such as slide and nhayxa, while others
    // differ, such as truotmang against the tag TruotMang. A tag therefore cannot be passed on as
    // a parameter name in general.
    static constexpr std::string_view vuotrao = "vuotrao";
    static constexpr std::string_view xuongtrampoline = "xuongtrampoline";
    static constexpr std::string_view truotmang = "truotmang";
    static constexpr std::string_view leotuong = "leotuong";
    static constexpr std::string_view jump = "jump";
    static constexpr std::string_view jumpBuildings = "jumpBuildings";
    static constexpr std::string_view startrunonwall = "startrunonwall";
    static constexpr std::string_view nhayxa = "nhayxa";
    static constexpr std::string_view jumpxuongthap = "jumpxuongthap";
    static constexpr std::string_view slide = "slide";
    static constexpr std::string_view windowjump = "windowjump";
    static constexpr std::string_view jumpcotdichuyen = "jumpcotdichuyen";
    static constexpr std::string_view tranh = "tranh";
    static constexpr std::string_view truotdai = "truotdai";
    static constexpr std::string_view ducancau = "ducancau";
    static constexpr std::string_view nhaynghieng = "nhaynghieng";
    static constexpr std::string_view nhaydu = "nhaydu";
    static constexpr std::string_view truotvan = "truotvan";
    static constexpr std::string_view roitudo = "roitudo";
    static constexpr std::string_view die = "die";
    static constexpr std::string_view duday = "duday";

    // Lists the parameters above in declaration order. It is kept by hand, so a new constant must
    // be added here too or code that loops over the array will miss it. The trigger `die` is
    // included, so such a loop cannot treat every entry as an integer. The array has to follow the
    // constants because its initialiser uses them.
    static constexpr std::string_view all[] = {vuotrao,   xuongtrampoline, truotmang,  leotuong,        jump,
                                               jumpBuildings, startrunonwall, nhayxa,  jumpxuongthap,   slide,
                                               windowjump, jumpcotdichuyen, tranh,     truotdai,        ducancau,
                                               nhaynghieng, nhaydu,         truotvan,  roitudo,         die,
                                               duday};
};
