/*
 * Maps each error group to the fixed text its messages start with, and raises the storage
 * exception whose message joins that prefix, a blank and the detail.
 */
#include "storage/StorageError.h"

namespace storage {

const char* ErrorGroupPrefix(TrsErrorGroup group) {
    switch (group) {
    case TrsErrorGroup::egGetKeyValue:
        return "TrsStorage get key value error:";
    case TrsErrorGroup::egXMLParser:
        return "TrsXMLData parser error:";
    case TrsErrorGroup::egSetKeyValue:
        return "TrsStorage set key value error:";
    case TrsErrorGroup::egSearchPrepare:
        return "TrsSearch prepare search error:";
    case TrsErrorGroup::egSearch:
        return "TrsSearch error:";
    case TrsErrorGroup::egRegData:
        return "TrsRegData error:";
    case TrsErrorGroup::egLoadData:
    case TrsErrorGroup::egCommon:
        break;
    }
    // egLoadData, egCommon and any value cast from outside the enum all get the generic prefix.
    return "Storage library error:";
}

// For example, egSearch with "bad mask" raises "TrsSearch error: bad mask".
void rsError(TrsErrorGroup group, const std::string& text) {
    throw TrsException(std::string(ErrorGroupPrefix(group)) + " " + text);
}

} // namespace storage
