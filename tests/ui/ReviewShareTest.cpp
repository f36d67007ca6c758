// The review prompt (once, after the fifth win) and sharing: the lobby's share button, the
// desktop's clipboard, and the Android share intent through a recording Java bridge.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "locale/LanguageSetting.h"
#include "platform/device/AndroidIntentShare.h"
#include "platform/device/ClipboardShare.h"
#include "platform/ui/Canvas.h"
#include "support/LobbyFixture.h"
#include "ui/ReviewCanvas.h"
#include "ui/ShareButton.h"
#include "ui/StorePage.h"

namespace swerve::test {
namespace {

class ReviewShareTest : public LobbyFixture {
protected:
    // A missing root counts as not shown. Both the object and its Canvas component must be active,
    // so the prompt is hidden whichever of the two is switched off.
    bool PromptShown() const {
        Object* root = Named("ReviewCanvas");
        return root && root->activeInHierarchy() && root->GetComponent<Canvas>()->isActiveAndEnabled();
    }
};

// The rows share one fixture and one set of preferences, so each row writes both keys before it
// opens the lobby. Four and five wins sit on either side of the threshold.
TEST_F(ReviewShareTest, ThePromptComesOnceAfterTheFifthWin) {
    const struct {
        const char* name;
        int wins;
        int isReview;
        bool shown;
    } cases[] = {
        {"no wins", 0, 0, false},
        {"four wins", 4, 0, false},
        {"five wins", 5, 0, true},
        {"many wins", 40, 0, true},
        {"five wins, already shown", 5, 1, false},
        {"no wins, already shown", 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs().SetInt(GameManager::SAVESTR_MULTI_WIN, c.wins);
        prefs().SetInt(GameManager::SAVESTR_IS_REVIEW, c.isReview);
        OpenLobby();
        EXPECT_EQ(PromptShown(), c.shown);
        // A prompt that shows turns the flag from 0 to 1. Otherwise the flag keeps the row's
        // value: 0 after four wins, 1 for the rows already shown.
        EXPECT_EQ(prefs().GetInt(GameManager::SAVESTR_IS_REVIEW), c.shown ? 1 : c.isReview)
            << "marked as soon as it shows";
        // Closed without rating, it does not come back.
        if (c.shown) {
            Tap("CancelBtn", Named("ReviewCanvas"));
            EXPECT_FALSE(PromptShown());
            // The win count is not rewritten here and still meets the threshold, so only the
            // stored flag can keep the prompt away.
            OpenLobby();
            EXPECT_FALSE(PromptShown());
        }
    }
}

TEST_F(ReviewShareTest, RatingOpensTheStorePageAndThanksThePlayer) {
    prefs().SetInt(GameManager::SAVESTR_MULTI_WIN, 5);
    OpenLobby();
    ASSERT_TRUE(PromptShown());
    // Several panels have a button of this name, so the tap names the panel to search in.
    Tap("ConfirmBtn", Named("Ask"));
    // An assertion rather than an expectation, because the next line indexes the list.
    ASSERT_EQ(urls.urls.size(), 1u);
    EXPECT_EQ(urls.urls[0], STORE_PAGE_URL);
    EXPECT_FALSE(Shown("Ask"));
    EXPECT_TRUE(Shown("Thanks"));
    EXPECT_FALSE(TextOf("ReviewThanks").empty());
    Tap("ConfirmBtn", Named("Thanks"));
    EXPECT_FALSE(PromptShown());

    // With no URL opener on the platform the press is only logged.
    engine->Provide<IUrlOpener>(nullptr);
    // The prompt is closed by now, so the handler is called directly. The count staying at 1 shows
    // that no second URL reached the recorder.
    Find<ReviewCanvas>().OnOpenReview();
    EXPECT_EQ(urls.urls.size(), 1u);
}

TEST_F(ReviewShareTest, SharingSendsTheLanguagesMessageAndTheStorePage) {
    OpenLobby();
    Tap("ConfirmBtn", Named("LanguagePanel"));
    const LanguageSetting& language = Find<LanguageSetting>();
    // A copy, so that it still holds the first language's text after the player's choice changes
    // below.
    const std::string english = language.langDic.at(LanguageSetting::KEY_SHARE_MESSAGE);

    Tap("ShareBtn");
    ASSERT_EQ(shares.requests.size(), 1u);
    EXPECT_EQ(shares.requests[0].subject, english);
    EXPECT_EQ(shares.requests[0].body, STORE_PAGE_URL);
    EXPECT_EQ(TextOf("ErrNoticeTxt"), Find<ShareButton>().copiedNotice) << "a desktop says where the text went";

    // Choosing Korean in the options changes the subject only.
    Tap("OptionBtn");
    Tap("LanguageBtn");
    Tap("kor", Named("LanguagePanel"));
    // Read before the panel is confirmed: the tap on the language alone must already have changed
    // the table.
    const std::string korean = Find<LanguageSetting>().langDic.at(LanguageSetting::KEY_SHARE_MESSAGE);
    // Were the two texts equal, the subject check below would pass even if the choice had no
    // effect.
    ASSERT_NE(korean, english);
    Tap("ConfirmBtn", Named("LanguagePanel"));
    Tap("ConfirmBtn", Named("OptionPanel"));
    // Clears the notice left by the first share, which the empty check at the end would otherwise
    // find.
    Lobby().NoticeErr("");
    shares.result = ShareResult::Shown;
    Tap("ShareBtn");
    ASSERT_EQ(shares.requests.size(), 2u);
    EXPECT_EQ(shares.requests[1].subject, korean);
    EXPECT_EQ(shares.requests[1].body, STORE_PAGE_URL);
    EXPECT_EQ(TextOf("ErrNoticeTxt"), "") << "the share sheet speaks for itself";
}

TEST(ClipboardShareTest, SubjectAndBodyGoToTheClipboardOnTwoLines) {
    std::vector<std::string> clipboard;
    bool accept = true;
    // The text is recorded before the answer is given, so the refused third write is in the list
    // too. The flag is captured by reference and can change after the share is built.
    ClipboardShare share([&](const std::string& text) {
        clipboard.push_back(text);
        return accept;
    });
    EXPECT_EQ(share.ShareText("Play with me", "https://example.test/app"), ShareResult::CopiedToClipboard);
    // With no subject the body goes alone, without an empty first line.
    EXPECT_EQ(share.ShareText("", "https://example.test/app"), ShareResult::CopiedToClipboard);
    accept = false;
    EXPECT_EQ(share.ShareText("x", "y"), ShareResult::Failed);
    EXPECT_EQ(clipboard,
              (std::vector<std::string>{"Play with me\nhttps://example.test/app", "https://example.test/app", "x\ny"}));
}

// Records every call in a readable form; the call numbered failAt (1-based) fails.
class RecordingJavaBridge final : public IJavaBridge {
public:
    // The default 0 matches no call, since the count is at least 1 when it is compared.
    explicit RecordingJavaBridge(int failAtCall = 0) : failAt_(failAtCall) {}

    JavaRef FindClass(std::string_view className) override { return Make("FindClass " + std::string(className)); }
    JavaRef NewObject(JavaRef javaClass) override { return Make("NewObject " + Name(javaClass)); }
    std::optional<std::string> GetStaticString(JavaRef javaClass, std::string_view field) override {
        // The value is built from the field's name, so the expected calls show that what was read
        // here is what gets passed on to setAction and putExtra.
        if (Fails("GetStatic " + Name(javaClass) + "." + std::string(field))) return std::nullopt;
        return "android.intent." + std::string(field);
    }
    bool CallMethod(JavaRef target, std::string_view method, const std::vector<Argument>& arguments) override {
        return !Fails("Call " + Name(target) + "." + std::string(method) + Args(arguments));
    }
    JavaRef CallStaticObjectMethod(JavaRef javaClass, std::string_view method,
                                   const std::vector<Argument>& arguments) override {
        return Make("CallStatic " + Name(javaClass) + "." + std::string(method) + Args(arguments));
    }
    JavaRef CurrentActivity() override { return Make("CurrentActivity"); }
    // Logged without the failure check, and the reference's number is not used again.
    void Release(JavaRef object) override { calls.push_back("Release " + Name(object)); }

    std::vector<std::string> calls;
    // The call that made each reference; reference #n is entry n - 1.
    std::vector<std::string> madeNames;

private:
    // Logs first and compares after, so a failing call is in the log and counts itself: with
    // failAt_ 3, the third logged call fails.
    bool Fails(std::string call) {
        calls.push_back(std::move(call));
        return int(calls.size()) == failAt_;
    }
    // A failed call gives an empty reference and uses up no number. Calls that make no object take
    // none either, so CurrentActivity is the tenth call but makes #3.
    JavaRef Make(const std::string& call) {
        if (Fails(call)) return {};
        madeNames.push_back(call);
        return JavaRef{uint32_t(madeNames.size())};
    }
    std::string Name(JavaRef ref) const { return ref ? "#" + std::to_string(ref.id) : "none"; }
    // References print as numbers and strings in quotes, so a log line tells one from the other.
    std::string Args(const std::vector<Argument>& arguments) const {
        std::string out = "(";
        for (size_t i = 0; i < arguments.size(); ++i) {
            if (i) out += ", ";
            if (const auto* ref = std::get_if<JavaRef>(&arguments[i])) {
                out += Name(*ref);
            } else {
                out += "\"" + std::get<std::string>(arguments[i]) + "\"";
            }
        }
        return out + ")";
    }
    int failAt_;
};

TEST(AndroidIntentShareTest, BuildsTheSendIntentAndStartsAChooserThenReleasesNewestFirst) {
    RecordingJavaBridge bridge;
    AndroidIntentShare share(bridge);
    EXPECT_EQ(share.ShareText("Subject", "Body"), ShareResult::Shown);
    // The log is compared whole, so an extra, missing or reordered call fails the test.
    const std::vector<std::string> expected = {
        "FindClass android.content.Intent",  // #1 the class
        "NewObject #1",                      // #2 the intent
        "GetStatic #1.ACTION_SEND",
        "Call #2.setAction(\"android.intent.ACTION_SEND\")",
        "Call #2.setType(\"text/plain\")",
        "GetStatic #1.EXTRA_SUBJECT",
        "Call #2.putExtra(\"android.intent.EXTRA_SUBJECT\", \"Subject\")",
        "GetStatic #1.EXTRA_TEXT",
        "Call #2.putExtra(\"android.intent.EXTRA_TEXT\", \"Body\")",
        "CurrentActivity",                                 // #3
        "CallStatic #1.createChooser(#2, \"Share Via\")",  // #4 the chooser
        "Call #3.startActivity(#4)",
        "Release #4",
        "Release #3",
        "Release #2",
        "Release #1",
    };
    EXPECT_EQ(bridge.calls, expected);
}

TEST(AndroidIntentShareTest, AFailedStepEndsTheShareAndReleasesWhatWasMade) {
    // Each step fails in turn; what was made before it is released, newest first, and nothing after it runs.
    const struct {
        // The position in the sequence of the test above, counted from 1. Steps 3, 4 and 9 release
        // the same two references because the calls from 3 to 9 make no object.
        int failAt;
        std::vector<std::string> releases;
    } cases[] = {
        {1, {}},                                                         // FindClass
        {2, {"Release #1"}},                                             // NewObject
        {3, {"Release #2", "Release #1"}},                               // GetStatic ACTION_SEND
        {4, {"Release #2", "Release #1"}},                               // setAction
        {9, {"Release #2", "Release #1"}},                               // putExtra of the text
        {10, {"Release #2", "Release #1"}},                              // CurrentActivity
        {11, {"Release #3", "Release #2", "Release #1"}},                // createChooser
        {12, {"Release #4", "Release #3", "Release #2", "Release #1"}},  // startActivity
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt);
        RecordingJavaBridge bridge(c.failAt);
        AndroidIntentShare share(bridge);
        EXPECT_EQ(share.ShareText("s", "b"), ShareResult::Failed);
        // The failing call is counted, then the releases: a failure at 11 gives 11 + 3 = 14 calls.
        // Stopping here on a mismatch also keeps the range below from starting past the end of a
        // shorter log.
        ASSERT_EQ(bridge.calls.size(), size_t(c.failAt) + c.releases.size());
        const std::vector<std::string> tail(bridge.calls.begin() + c.failAt, bridge.calls.end());
        EXPECT_EQ(tail, c.releases);
    }
}

}  // namespace
}  // namespace swerve::test
