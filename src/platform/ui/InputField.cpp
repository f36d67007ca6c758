/*
 * Keeps a one-line UTF-8 text in text_ and mirrors it into a label. Typed and assigned text both
 * go through Append, which applies the limit one character at a time, and a real change then goes
 * through Changed, which redraws the label before it notifies. The keyboard handlers do nothing
 * unless focused_ is set, and DeactivateInputField is where it is cleared and onEndEdit fires.
 * Composed text lives apart in composition_ and reaches the label only while the field is focused.
 */
#include "platform/ui/InputField.h"

#include <cstdint>

#include "platform/core/Utf8.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"

namespace swerve {

// The three events are not copied, so a copy starts without the original's listeners.
InputField::InputField(const InputField& other)
    : ComponentT<InputField, Selectable>(other),
      characterLimit(other.characterLimit),
      lengthOf(other.lengthOf),
      textComponent(other.textComponent),
      placeholder(other.placeholder),
      text_(other.text_) {}

size_t InputField::Utf16Length(std::string_view text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        const utf8::Char c = utf8::Decode(text, i);
        if (c.valid) units += utf8::Utf16Units(c.code);  // stray bytes are skipped
        i += c.length;
    }
    return units;
}

InputField::Edit InputField::EditBetween(std::string_view from, std::string_view to) {
    // The common start, to a whole character: a character that differs in its last byte goes whole.
    size_t same = 0;
    while (same < from.size() && same < to.size() && from[same] == to[same]) ++same;
    // Steps back while either side is about to continue with a byte of the form 10xxxxxx. From "é"
    // (C3 A9) to "è" (C3 A8) the bytes part at index 1, inside a character, so same goes back to
    // 0: one erase, then the whole "è" typed.
    while (same > 0 && ((same < from.size() && (uint8_t(from[same]) & 0xC0) == 0x80) ||
                        (same < to.size() && (uint8_t(to[same]) & 0xC0) == 0x80))) {
        --same;
    }
    Edit edit;
    for (size_t i = same; i < from.size();) {
        i += utf8::Decode(from, i).length;
        ++edit.erase;
    }
    // This views the bytes of `to`, so the caller must keep that string alive while using the
    // edit.
    edit.type = to.substr(same);
    return edit;
}

bool InputField::Append(std::string_view text, bool typed) {
    size_t units = Utf16Length(text_);
    bool any = false;
    for (size_t i = 0; i < text.size();) {
        const utf8::Char c = utf8::Decode(text, i);
        const std::string_view bytes = text.substr(i, c.length);
        i += c.length;
        if (!c.valid) continue;
        // Only typing drops control characters; text set from code keeps them, line breaks
        // included.
        if (typed && (c.code < 0x20 || c.code == 0x7F)) continue;
        // lengthOf can judge only a whole text, so the character is added first and taken off
        // again when the result counts too long.
        if (characterLimit > 0 && lengthOf) {
            const size_t before = text_.size();
            text_.append(bytes);
            if (lengthOf(text_) > size_t(characterLimit)) {
                text_.resize(before);
                break;
            }
            any = true;
            continue;
        }
        // Stops instead of skipping, so the result stays an unbroken start of the input. With a
        // limit of 5 and 4 units used, an emoji (2 units) ends the loop even if a one-unit letter
        // follows it.
        if (characterLimit > 0 && units + utf8::Utf16Units(c.code) > size_t(characterLimit)) break;
        units += utf8::Utf16Units(c.code);
        text_.append(bytes);
        any = true;
    }
    return any;
}

void InputField::Set(std::string_view text, bool notify) {
    const std::string before = text_;
    text_.clear();
    Append(text, false);
    // Compared after the limit has cut the text: with a limit of 3, setting "abcd" over "abc"
    // gives "abc" again, and no event fires.
    if (text_ != before) Changed(notify);
}

void InputField::Changed(bool notify) {
    ShowText();
    if (notify) onValueChanged.Invoke(text_);
}

void InputField::ShowText() {
    if (Text* label = textComponent.Get()) {
        label->text = text_;
        if (focused_) {
            label->text += composition_;
            label->text += CARET;
        }
    }
    if (Graphic* hint = placeholder.Get()) hint->SetEnabled(text_.empty() && !focused_);
}

void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    if (EventSystem* events = EventSystem::current(); events && events->currentSelectedObject() != &object()) {
        events->SetSelectedObject(&object());  // OnSelect focuses
    }
    // Needed when the field was already selected or no event system exists, as nothing calls
    // OnSelect then.
    focused_ = true;
    ShowText();
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the event, so a listener that ends the edit again, or a deselect after a
    // submit, returns at the check above and onEndEdit fires once per edit.
    focused_ = false;
    composition_.clear();
    ShowText();
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerDown(const PointerEventData& eventData) {
    Selectable::OnPointerDown(eventData);
    // Pressing the field again after a submit edits it again (it stayed selected).
    if (eventData.button == PointerButton::Left && !focused_) ActivateInputField();
}

void InputField::OnSelect() {
    Selectable::OnSelect();
    if (!IsInteractable()) return;
    focused_ = true;
    ShowText();
}

void InputField::OnDeselect() {
    Selectable::OnDeselect();
    DeactivateInputField();
}

void InputField::OnTextInput(std::string_view utf8) {
    if (!focused_ || !IsInteractable()) return;
    // What was being composed arrives as typed text now (or was dropped).
    composition_.clear();
    if (Append(utf8, true)) {
        Changed(true);
    } else {
        // Nothing was added, but the label may still show the composition just cleared.
        ShowText();
    }
}

void InputField::OnComposition(std::string_view utf8) {
    if (!focused_ || !IsInteractable()) return;
    composition_.clear();
    // Shown only: control characters and broken bytes never reach the label.
    for (size_t i = 0; i < utf8.size();) {
        const utf8::Char c = utf8::Decode(utf8, i);
        if (c.valid && c.code >= 0x20 && c.code != 0x7F) composition_.append(utf8.substr(i, c.length));
        i += c.length;
    }
    ShowText();
}

void InputField::OnBackspace() {
    if (!focused_ || !IsInteractable() || text_.empty()) return;
    // Finds the first byte of the last character: in "a€" (61 E2 82 AC) cut goes from 3 to 1, and
    // erasing from there leaves "a".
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
