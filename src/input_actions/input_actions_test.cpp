/*
 * Tests bindings and action states from the bottom up: first maps and chords against hand-made key
 * states, then ActionState inside an application on a manual clock. For the second part, Harness
 * sends keyboard events, moves the clock by whole fixed steps and updates the app once per frame.
 * Two recording systems append what they see to the Trace resource as short text, and the tests
 * compare that text, so the order and number of frames and steps are checked along with their
 * content.
 */
#include "input_actions/input_actions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace input_actions_test {

using framework::KeyCode;
using input_actions::ActionState;
using input_actions::Chord;
using input_actions::InputMap;
using input_actions::KeyMoment;
using input_actions::Modifier;

// The order of the enumerators matters: names() lists actions in this order, and the expected
// texts below rely on it.
FRAMEWORK_ENUM(Move, std::uint8_t, Walk, Run, Turn, FastTurn, Slide, FastSlide, Jump, Crouch)

// Overlapping bindings of the kinds a game uses: a key, the key with a modifier, two modifiers.
InputMap<Move> test_map() {
    // The ArrowLeft chords nest: with Alt, Shift and ArrowLeft held, the bindings of Turn,
    // FastTurn, Slide and FastSlide all have their keys down, and FastSlide alone must remain.
    return InputMap<Move>{
        {Move::Walk, KeyCode::ArrowUp},
        {Move::Run, {Modifier::Shift, KeyCode::ArrowUp}},
        {Move::Turn, KeyCode::ArrowLeft},
        {Move::FastTurn, {Modifier::Shift, KeyCode::ArrowLeft}},
        {Move::Slide, KeyCode::Comma},
        {Move::Slide, {Modifier::Alt, KeyCode::ArrowLeft}},
        {Move::FastSlide, {Modifier::Alt, Modifier::Shift, KeyCode::ArrowLeft}},
        // Two bindings of one action, one inside the other: they never overrule each other.
        {Move::Jump, KeyCode::Space},
        {Move::Jump, {KeyCode::Space, KeyCode::KeyJ}},
        {Move::Crouch, KeyCode::KeyJ},
    };
}

// Joins the set's actions with single spaces in enumerator order, so the result does not depend on
// the order of the bindings. An empty set gives an empty text.
std::string names(const input_actions::ActionSet& actions) {
    std::string out;
    for (std::size_t i = 0; i < framework::enum_count<Move>(); ++i)
        if (actions[i])
            out += (out.empty() ? "" : " ") + std::string(framework::name_of(static_cast<Move>(i)));
    return out;
}

framework::ButtonInput<KeyCode> keys_held(std::initializer_list<KeyCode> keys) {
    framework::ButtonInput<KeyCode> state;
    for (KeyCode k : keys) state.press(k);
    // Forgets that the keys were newly pressed but keeps them held, as if they went down in an
    // earlier frame.
    state.clear();
    return state;
}

TEST(InputMapTest, HeldActionsFollowModifiersChordsAndTheLongestChordRule) {
    struct Case {
        std::vector<KeyCode> keys;
        std::string held;
    };
    // An action held through two bindings is listed once: Comma with Alt + ArrowLeft gives a
    // single "Slide", while the plain ArrowLeft binding of Turn is overruled.
    const std::vector<Case> cases{
        {{}, ""},
        {{KeyCode::ArrowUp}, "Walk"},
        {{KeyCode::ShiftLeft, KeyCode::ArrowUp}, "Run"},
        {{KeyCode::ShiftRight, KeyCode::ArrowUp}, "Run"},
        {{KeyCode::ShiftLeft, KeyCode::ShiftRight, KeyCode::ArrowUp}, "Run"},
        // A chord needs every part; a modifier alone holds nothing.
        {{KeyCode::ShiftLeft}, ""},
        {{KeyCode::AltRight, KeyCode::ShiftLeft}, ""},
        {{KeyCode::ControlLeft, KeyCode::ArrowUp}, "Walk"},
        {{KeyCode::AltLeft, KeyCode::ArrowLeft}, "Slide"},
        {{KeyCode::AltRight, KeyCode::ArrowLeft}, "Slide"},
        {{KeyCode::Comma, KeyCode::AltLeft, KeyCode::ArrowLeft}, "Slide"},
        {{KeyCode::AltLeft, KeyCode::ShiftRight, KeyCode::ArrowLeft}, "FastSlide"},
        {{KeyCode::AltRight, KeyCode::ShiftLeft, KeyCode::ArrowLeft}, "FastSlide"},
        // Shift + ArrowLeft does not contain Comma: both hold.
        {{KeyCode::ShiftLeft, KeyCode::ArrowLeft, KeyCode::Comma}, "FastTurn Slide"},
        // Shift + ArrowUp overrules ArrowUp only, not the unrelated ArrowLeft.
        {{KeyCode::ShiftLeft, KeyCode::ArrowUp, KeyCode::ArrowLeft}, "Run FastTurn"},
        // Space + KeyJ overrules KeyJ of another action; Jump's own Space binding stays.
        {{KeyCode::Space}, "Jump"},
        {{KeyCode::KeyJ}, "Crouch"},
        {{KeyCode::Space, KeyCode::KeyJ}, "Jump"},
    };
    const InputMap<Move> map = test_map();
    for (const Case& c : cases) {
        framework::ButtonInput<KeyCode> keys;
        for (KeyCode k : c.keys) keys.press(k);
        // The rows have no names, so a failure is identified by its keys.
        std::string keys_text;
        for (KeyCode k : c.keys) keys_text += fmt::format("{} ", k);
        EXPECT_EQ(names(map.held_actions(keys, KeyMoment::Now)), c.held) << keys_text;
    }
}

TEST(InputMapTest, AKeyPressedAndReleasedInOneFrameIsHeldThisFrameButNotNow) {
    framework::ButtonInput<KeyCode> keys = keys_held({KeyCode::ArrowUp});
    keys.press(KeyCode::ShiftRight);
    keys.release(KeyCode::ShiftRight);
    const InputMap<Move> map = test_map();
    EXPECT_EQ(names(map.held_actions(keys, KeyMoment::Now)), "Walk");
    // Shift counts because it was down at some moment of the frame, so Shift + ArrowUp matches and
    // overrules Walk. This is the meaning of the `down` set that ActionState::update takes, and it
    // is how a tap within one frame is noticed.
    EXPECT_EQ(names(map.held_actions(keys, KeyMoment::ThisFrame)), "Run");
}

TEST(InputMapTest, MoreThanSixtyFourBindingsIsAProgrammingError) {
    InputMap<Move> map;
    // Equal bindings are counted separately, so 64 copies of the same one fill the map and the
    // next insert must fail.
    for (int i = 0; i < 64; ++i) map.insert(Move::Walk, KeyCode::KeyA);
    EXPECT_DEATH(map.insert(Move::Walk, KeyCode::KeyA), "an input map has more than 64 bindings");
}

TEST(ChordTest, InputsAreASetOfOneToFour) {
    const Chord chord{KeyCode::KeyA, Modifier::Shift, KeyCode::KeyA};
    EXPECT_EQ(chord.size(), 2u);
    // The outer parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(chord, (Chord{Modifier::Shift, KeyCode::KeyA}));
    EXPECT_TRUE(chord.strictly_contains(KeyCode::KeyA));
    EXPECT_FALSE(chord.strictly_contains(chord));
    EXPECT_FALSE(Chord(KeyCode::KeyA).strictly_contains(chord));
    EXPECT_EQ(fmt::format("{}", Chord{Modifier::Alt, Modifier::Shift, KeyCode::ArrowLeft}),
              "Alt + Shift + ArrowLeft");
    EXPECT_DEATH(Chord({KeyCode::KeyA, KeyCode::KeyB, KeyCode::KeyC, KeyCode::KeyD, KeyCode::KeyE}),
                 "a chord has more than four inputs");
}

// Reading a name back is case-sensitive, and an unknown name gives nullopt instead of failing.
TEST(ActionTypeTest, NamesReadBackAndTheTypePathIsQualified) {
    EXPECT_EQ(fmt::format("{}", Move::FastSlide), "FastSlide");
    EXPECT_EQ(input_actions::action_from_name<Move>("Crouch"), Move::Crouch);
    EXPECT_EQ(input_actions::action_from_name<Move>("crouch"), std::nullopt);
    EXPECT_EQ(input_actions::type_path<Move>(), "input_actions_test::Move");
    EXPECT_EQ(std::hash<Move>{}(Move::Run), std::hash<Move>{}(Move::Run));
    EXPECT_LT(Move::Walk, Move::Run);
}

// ---------------------------------------------------------------------------------------------
// The state over frames and fixed steps, in an application driven on virtual time.

struct Trace {
    std::string fixed;  // per fixed step: what a fixed-update system saw
    std::string frame;  // per frame: what an update system saw
};

// Writes one entry of three marks and a space: P for held, J for just pressed, R for just
// released, '-' for not. A tap that is already over reads "-JR ". The trailing space separates
// entries, so expected texts end in one too.
std::string observe(const ActionState<Move>& s, Move a) {
    std::string out;
    out += s.pressed(a) ? 'P' : '-';
    out += s.just_pressed(a) ? 'J' : '-';
    out += s.just_released(a) ? 'R' : '-';
    return out + ' ';
}

// Marks the entity whose own state record_fixed reads next to the global one.
struct Owner {};

// Writes the global entry first and then one prefixed with "e" for the owner entity, so a step
// with an entity reads like "-JR e-JR ". Without an entity the query matches nothing and adds no
// text.
void record_fixed(framework::Res<ActionState<Move>> global, framework::ResMut<Trace> trace,
                  framework::Query<const ActionState<Move>, framework::With<Owner>> owned) {
    trace->fixed += observe(*global, Move::Run);
    owned.each([&](const ActionState<Move>& s) { trace->fixed += "e" + observe(s, Move::Run); });
}
void record_frame(framework::Res<ActionState<Move>> global, framework::ResMut<Trace> trace) {
    trace->frame += observe(*global, Move::Run);
}

struct Harness {
    framework::App app;
    framework::ManualClock clock;
    framework::Nanoseconds step;

    explicit Harness(bool with_entity = false, int plugin_copies = 1) {
        // No loop runner, because the tests call update() themselves.
        app.add_plugins(framework::MinimalPlugins{.loop_runner = false}, framework::InputPlugin{});
        for (int i = 0; i < plugin_copies; ++i)
            app.add_plugins(input_actions::InputActionPlugin<Move>{});
        app.init_resource<ActionState<Move>>().insert_resource(test_map()).init_resource<Trace>();
        if (with_entity) app.world().spawn(Owner{}, ActionState<Move>{}, test_map());
        app.add_systems(framework::Stage::FixedUpdate, framework::system<&record_fixed>());
        app.add_systems(framework::Stage::Update, framework::system<&record_frame>());
        // Set before the first update, so that real time never reaches the fixed-step count.
        app.set_clock(clock.clock());
        step = app.world().resource<framework::FixedTime>().step;
        app.update();  // start-up, no fixed step
        // Drops what the start-up update recorded, so that both texts begin with the test's own
        // first frame.
        app.world().resource<Trace>() = {};
    }
    // Goes through a keyboard event and not straight into the key state, so the input plugin's
    // handling is part of the test. The bindings use key codes, so the logical key can stay empty.
    void key(KeyCode k, bool down) {
        app.world().send_event(framework::KeyboardInput{
            .key_code = k,
            .logical_key = {},
            .state = down ? framework::ButtonState::Pressed : framework::ButtonState::Released});
    }
    // One frame with these key events (`+Key` presses, `-Key` releases) and `steps` fixed steps.
    void frame(std::vector<std::pair<KeyCode, bool>> events, int steps) {
        for (auto [k, down] : events) key(k, down);
        // With 0 steps the clock stands still and the frame runs without a fixed step; with 2,
        // both steps run inside the one update and share its key events.
        clock.advance(step * steps);
        app.update();
    }
    const Trace& trace() { return app.world().resource<Trace>(); }
};

constexpr KeyCode Up = KeyCode::ArrowUp;
constexpr KeyCode Shift = KeyCode::ShiftLeft;
// These two fill the `down` flag of key(), so that a table row reads as {Up, press}.
constexpr bool press = true;
constexpr bool release = false;

// The two texts differ in length: `frame` has an entry per frame and `fixed` one per step, so the
// first case has four frames but two steps.
TEST(ActionStateTest, PressesReachTheNextFixedStepOnceAndFramesOnce) {
    struct FrameInput {
        std::vector<std::pair<KeyCode, bool>> events;
        int steps;
    };
    struct Case {
        const char* name;
        std::vector<FrameInput> frames;
        const char* fixed;  // Run as each fixed step saw it
        const char* frame;  // Run as each frame saw it
    };
    // In the first case frame 1 holds Run and frame 2 lets it go, and both changes wait in the
    // pending sets. The step of frame 3 takes them together while Run is no longer held, giving
    // "-JR "; entering it emptied the sets, so the next step sees "--- ". In the last case the
    // release of frame 2 and the press of frame 3 meet in one step with Run held again, giving
    // "PJR ".
    const std::vector<Case> cases{
        {"a tap over two frames without a step is just pressed in the next step",
         {{{{Shift, press}, {Up, press}}, 0}, {{{Up, release}}, 0}, {{}, 1}, {{}, 1}},
         "-JR --- ",
         "PJ- --R --- --- "},
        {"a tap within one frame without a step is just pressed in the next step",
         {{{{Shift, press}, {Up, press}, {Up, release}}, 0}, {{}, 1}},
         "-JR ",
         "-JR --- "},
        {"a tap within a frame with a step is seen by that step",
         {{{{Shift, press}, {Up, press}, {Up, release}}, 1}},
         "-JR ",
         "-JR "},
        {"a held chord is just pressed in the first of two steps of one frame only",
         {{{{Shift, press}, {Up, press}}, 2}, {{}, 1}, {{{Up, release}}, 0}, {{}, 1}},
         "PJ- P-- P-- --R ",
         "PJ- P-- --R --- "},
        {"a press before frames without steps is just pressed in the first later step",
         {{{{Shift, press}, {Up, press}}, 0}, {{}, 0}, {{}, 1}, {{}, 1}},
         "PJ- P-- ",
         "PJ- P-- P-- P-- "},
        {"releasing the modifier releases the chord",
         {{{{Shift, press}, {Up, press}}, 1}, {{{Shift, release}}, 1}, {{}, 1}},
         "PJ- --R --- ",
         "PJ- --R --- "},
        {"a release and a new press between two steps are both seen",
         {{{{Shift, press}, {Up, press}}, 1}, {{{Up, release}}, 0}, {{{Up, press}}, 1}},
         "PJ- PJR ",
         "PJ- --R PJ- "},
    };
    for (const Case& c : cases) {
        // A new harness per case, since several cases end with Shift still down.
        Harness h;
        for (const FrameInput& f : c.frames) h.frame(f.events, f.steps);
        EXPECT_EQ(h.trace().fixed, c.fixed) << c.name;
        EXPECT_EQ(h.trace().frame, c.frame) << c.name;
    }
}

TEST(ActionStateTest, AnEntitysStateIsKeptLikeTheGlobalOne) {
    Harness h(true);
    h.frame({{Shift, press}, {Up, press}}, 0);
    h.frame({{Up, release}}, 1);
    h.frame({}, 1);
    // The press and the release both came before the first step, so the entity's state must keep
    // pending changes just as the global one does.
    EXPECT_EQ(h.trace().fixed, "-JR e-JR --- e--- ");
}

TEST(ActionStateTest, AddingThePluginTwiceKeepsOneUpdatePerFrame) {
    Harness h(false, 2);
    h.frame({{Shift, press}, {Up, press}}, 1);
    h.frame({}, 1);
    EXPECT_EQ(h.trace().fixed, "PJ- P-- ");
    // This is the text that would show a doubled update: a second call in the same frame would
    // find Run already held and turn "PJ- " into "P-- ". The fixed text would not change, because
    // the pending press survives.
    EXPECT_EQ(h.trace().frame, "PJ- P-- ");
}

TEST(ActionStateTest, AFreshStateHoldsNothing) {
    const ActionState<Move> state;
    // released() is simply the negation of pressed(), so it holds before any press, unlike
    // just_released(), which needs a change.
    EXPECT_TRUE(state.released(Move::Walk));
    EXPECT_FALSE(state.just_pressed(Move::Walk));
    EXPECT_FALSE(state.just_released(Move::Walk));
    EXPECT_TRUE(state.pressed_actions().none());
}

}  // namespace input_actions_test
