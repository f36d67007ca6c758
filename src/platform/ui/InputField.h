// InputField: a one-line text the player types into. Pressing the field focuses it; text typed
// on the keyboard then goes to it (see EventSystem::TextInput) until it is submitted (Enter) or
// the player presses somewhere else, which ends the edit.
//
// Events: onValueChanged after every change of the text (typing, erasing, SetText);
// onEndEdit with the final text when a focused edit ends for any reason; onSubmit when it ends by
// Enter (after onEndEdit).
//
// characterLimit counts UTF-16 units, as the game's rules on nicknames do: letters of the basic
// multilingual plane count one, others (emoji) two. 0 means no limit. Typed text beyond the limit
// is dropped; SetText cuts at the limit; a character is never split. Control characters are not
// typed into the one-line field. A field whose text a rule cleans before counting it (a nickname)
// sets lengthOf to count as the rule does, so that the field stops where the rule would refuse.
//
// While the field is being edited its label shows a text cursor after the text, and the hint
// (placeholder) is hidden, so the cursor never sits on top of it. Text an input method is still
// composing shows before the cursor but is not part of text() until the method types it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Event.h"
#include "platform/ui/Selectable.h"

namespace swerve {

class Text;

class InputField : public ComponentT<InputField, Selectable>, public ITextInputHandler {
public:
    static constexpr std::string_view CARET = "|";

    int characterLimit = 0;
    // How characterLimit counts a text; unset: its UTF-16 units.
    std::function<std::size_t(std::string_view)> lengthOf;
    // The label that shows the text, and the one shown instead while the text is empty.
    Ref<Text> textComponent;
    Ref<Graphic> placeholder;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    Event<const std::string&> onSubmit;

    InputField() = default;
    // A copy is not being edited.
    InputField(const InputField& other);

    const std::string& text() const { return text_; }
    void SetText(std::string_view text) { Set(text, true); }
    void SetTextWithoutNotify(std::string_view text) { Set(text, false); }
    bool isFocused() const { return focused_; }

    // Focus from code (selects the field when an event system exists).
    void ActivateInputField();
    // Ends a focused edit (onEndEdit); nothing when not focused.
    void DeactivateInputField();

    // Length in UTF-16 units of valid UTF-8.
    static size_t Utf16Length(std::string_view text);

    // What turns `from` into `to` by the field's own edits: erase `erase` characters (code points)
    // from the end, then type `type`. A platform whose keyboard edits a text of its own (a page's
    // text box) hands the field its changes this way.
    struct Edit {
        size_t erase = 0;
        std::string_view type;
    };
    static Edit EditBetween(std::string_view from, std::string_view to);
    const std::string& composition() const { return composition_; }

    void OnPointerDown(const PointerEventData& eventData) override;
    void OnSelect() override;
    void OnDeselect() override;
    void OnTextInput(std::string_view utf8) override;
    void OnBackspace() override;
    void OnSubmit() override;
    void OnComposition(std::string_view utf8) override;
    void OnEnable() override { ShowText(); }
    void OnDisable() override;
    void RemapReferences(const CloneMap& map) override;

private:
    void Set(std::string_view text, bool notify);
    // Appends what fits of `text` (dropping control characters when `typed`); true if any did.
    bool Append(std::string_view text, bool typed);
    void Changed(bool notify);
    void ShowText();

    std::string text_;
    std::string composition_;
    bool focused_ = false;
};

}  // namespace swerve
