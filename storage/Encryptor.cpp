#include "storage/Encryptor.h"

#include "storage/Storage.h"

namespace storage {

const platform::TClassInfo& TrsEncryptor::StaticClassInfo() {
    using P = platform::Published<TrsEncryptor>;
    static const platform::TClassInfo info{
        "TrsEncryptor",
        &TComponent::StaticClassInfo(),
        {
            P::Boolean("Active", &TrsEncryptor::GetActive, &TrsEncryptor::SetActive),
            P::Boolean("EncryptAll", &TrsEncryptor::GetEncryptAll, &TrsEncryptor::SetEncryptAll),
        }};
    return info;
}

void TrsEncryptor::SetStorage(TrsStorage* storage) {
    if (storage_ == storage)
        return;
    // Links are never removed: a link both sides share stays harmless when unused.
    storage_ = storage;
    if (storage_)
        FreeNotification(storage_);
}

void TrsEncryptor::Notification(platform::TComponent* component, platform::TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == platform::TOperation::opRemove && component == storage_)
        storage_ = nullptr;
}

} // namespace storage
