#include "platform/ui/InputField.h"

#include <cstdint>

#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"

namespace swerve {

namespace {

// The length of the UTF-8 sequence at `s` and its code point; 0 when the bytes are not valid.
size_t DecodeUtf8(std::string_view s, uint32_t& codePoint) {
    const auto byte = [&](size_t i) { return uint32_t(uint8_t(s[i])); };
    const uint32_t lead = byte(0);
    size_t length;
    uint32_t cp;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    codePoint = cp;
    return length;
}

size_t Utf16Units(uint32_t codePoint) { return codePoint >= 0x10000 ? 2 : 1; }

}  // namespace

InputField::InputField(const InputField& other)
    : ComponentT<InputField, Selectable>(other),
      characterLimit(other.characterLimit),
      textComponent(other.textComponent),
      placeholder(other.placeholder),
      text_(other.text_) {}

size_t InputField::Utf16Length(std::string_view utf8) {
    size_t units = 0;
    while (!utf8.empty()) {
        uint32_t cp = 0;
        size_t n = DecodeUtf8(utf8, cp);
        if (n == 0) {
            n = 1;  // a stray byte: skipped
        } else {
            units += Utf16Units(cp);
        }
        utf8.remove_prefix(n);
    }
    return units;
}

bool InputField::Append(std::string_view utf8, bool typed) {
    size_t units = Utf16Length(text_);
    bool any = false;
    while (!utf8.empty()) {
        uint32_t cp = 0;
        const size_t n = DecodeUtf8(utf8, cp);
        if (n == 0) {
            utf8.remove_prefix(1);
            continue;
        }
        const std::string_view bytes = utf8.substr(0, n);
        utf8.remove_prefix(n);
        if (typed && (cp < 0x20 || cp == 0x7F)) continue;
        if (characterLimit > 0 && units + Utf16Units(cp) > size_t(characterLimit)) break;
        units += Utf16Units(cp);
        text_.append(bytes);
        any = true;
    }
    return any;
}

void InputField::Set(std::string_view text, bool notify) {
    const std::string before = text_;
    text_.clear();
    Append(text, false);
    if (text_ != before) Changed(notify);
}

void InputField::Changed(bool notify) {
    ShowText();
    if (notify) onValueChanged.Invoke(text_);
}

void InputField::ShowText() {
    if (Text* label = textComponent.Get()) label->text = text_;
    if (Graphic* hint = placeholder.Get()) hint->SetEnabled(text_.empty());
}

void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    if (EventSystem* events = EventSystem::current(); events && events->currentSelectedObject() != &object()) {
        events->SetSelectedObject(&object());  // OnSelect focuses
    }
    focused_ = true;
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerDown(const PointerEventData& eventData) {
    Selectable::OnPointerDown(eventData);
    // Pressing the field again after a submit edits it again (it stayed selected).
    if (eventData.button == PointerButton::Left && !focused_) ActivateInputField();
}

void InputField::OnSelect() {
    Selectable::OnSelect();
    if (IsInteractable()) focused_ = true;
}

void InputField::OnDeselect() {
    Selectable::OnDeselect();
    DeactivateInputField();
}

void InputField::OnTextInput(std::string_view utf8) {
    if (!focused_ || !IsInteractable()) return;
    if (Append(utf8, true)) Changed(true);
}

void InputField::OnBackspace() {
    if (!focused_ || !IsInteractable() || text_.empty()) return;
    size_t cut = text_.size() - 1;
    while (cut > 0 && (uint8_t(text_[cut]) & 0xC0) == 0x80) --cut;
    text_.erase(cut);
    Changed(true);
}

void InputField::OnSubmit() {
    if (!focused_) return;
    DeactivateInputField();
    onSubmit.Invoke(text_);
}

void InputField::OnDisable() {
    DeactivateInputField();
    Selectable::OnDisable();
}

void InputField::RemapReferences(const CloneMap& map) {
    Selectable::RemapReferences(map);
    textComponent.Remap(map);
    placeholder.Remap(map);
}

}  // namespace swerve
