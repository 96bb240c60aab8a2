// Finding partner components on the application's forms, and the links a
// newly placed storage component makes with partners that have none yet.

#include "storage/Encryptor.h"
#include "storage/IniData.h"
#include "storage/PropSaver.h"
#include "storage/StorageUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace storage;
using platform::TComponent;

namespace {

template <const char* KindName> class TFake : public TComponent {
public:
    TFake(TComponent* owner, const std::string& name) : TComponent(owner) { SetName(name); }
    static const platform::TClassInfo& StaticClassInfo() {
        static const platform::TClassInfo info{KindName, &TComponent::StaticClassInfo(), {}};
        return info;
    }
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};
constexpr char kForm[] = "TForm";
constexpr char kDataModule[] = "TDataModule";
using TFakeForm = TFake<kForm>;
using TFakeModule = TFake<kDataModule>;

// An application holding, in this order: form One, data module Data, form Two.
struct Desktop {
    TComponent application;
    TFakeForm* one = new TFakeForm(&application, "One");
    TFakeModule* data = new TFakeModule(&application, "Data");
    TFakeForm* two = new TFakeForm(&application, "Two");

    template <class C> C* Add(TComponent* owner, const std::string& name) {
        auto* c = new C(owner);
        c->SetName(name);
        return c;
    }
};

std::string Found(TComponent* c) {
    return c ? c->GetOwner()->GetName() + "." + c->GetName() : "none";
}

TEST(GlobalFindComponent, OwnerLastToFirstThenOtherFormsThenDataModules) {
    Desktop d;
    const auto& storageClass = TrsStorage::StaticClassInfo();
    EXPECT_EQ(Found(rsGlobalFindComponent(storageClass, d.one)), "none");

    d.Add<TrsStorage>(d.data, "InData");
    EXPECT_EQ(Found(rsGlobalFindComponent(storageClass, d.one)), "Data.InData") << "data modules come last";
    d.Add<TrsStorage>(d.one, "OnOneA");
    d.Add<TrsStorage>(d.two, "OnTwo");
    EXPECT_EQ(Found(rsGlobalFindComponent(storageClass, d.two)), "Two.OnTwo") << "the owner first";
    EXPECT_EQ(Found(rsGlobalFindComponent(storageClass, d.data)), "Data.InData");
    // From One's point of view: its own first, from the last; then Two; then Data.
    d.Add<TrsStorage>(d.one, "OnOneB");
    std::vector<std::string> seen;
    auto refuseAll = [&](void* data, TComponent& c) {
        EXPECT_EQ(data, &seen);
        seen.push_back(Found(&c));
        return false;
    };
    EXPECT_EQ(rsGlobalFindComponent(storageClass, d.one, refuseAll, &seen), nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"One.OnOneB", "One.OnOneA", "Two.OnTwo", "Data.InData"}));
    // Derived classes count; other classes do not.
    d.Add<TrsIniData>(d.two, "Ini");
    EXPECT_EQ(Found(rsGlobalFindComponent(TrsStorageData::StaticClassInfo(), d.one)), "Two.Ini");
    EXPECT_EQ(rsGlobalFindComponent(TrsEncryptor::StaticClassInfo(), d.one), nullptr);
}

TEST(GlobalFindComponent, PlacedComponentsLinkOnlyToPartnersThatHaveNone) {
    Desktop d;
    auto* taken = d.Add<TrsStorage>(d.one, "Taken");
    auto* firstIni = d.Add<TrsIniData>(d.one, "FirstIni");
    taken->SetStorageData(firstIni);
    auto* free = d.Add<TrsStorage>(d.two, "Free");

    // A new ini data takes the storage that has none, not the nearer one.
    auto* secondIni = d.Add<TrsIniData>(d.one, "SecondIni");
    secondIni->LinkPartners();
    EXPECT_EQ(taken->GetStorageData(), firstIni);
    EXPECT_EQ(free->GetStorageData(), secondIni);

    // A new storage takes an ini data no storage names, an encryptor no storage
    // uses and a client without a storage; with none free it stays unlinked.
    auto* third = d.Add<TrsStorage>(d.one, "Third");
    third->LinkPartners();
    EXPECT_EQ(third->GetStorageData(), nullptr);
    auto* cipher = d.Add<TrsEncryptor>(d.data, "Cipher");
    auto* saver = d.Add<TrsPropSaver>(d.two, "Saver");
    auto* freeIni = d.Add<TrsIniData>(d.two, "FreeIni");
    third->LinkPartners();
    EXPECT_EQ(third->GetStorageData(), freeIni);
    EXPECT_EQ(third->GetEncryptor(), cipher);
    EXPECT_EQ(saver->GetStorage(), third);

    // An encryptor takes the first storage without one; a saver keeps its link.
    auto* cipher2 = d.Add<TrsEncryptor>(d.one, "Cipher2");
    cipher2->LinkPartners();
    EXPECT_EQ(taken->GetEncryptor(), cipher2) << "its own form's storages come first";
    EXPECT_EQ(free->GetEncryptor(), nullptr);
    saver->LinkPartners();
    EXPECT_EQ(saver->GetStorage(), third);
}

} // namespace
