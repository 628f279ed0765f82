// The settings page's controls offscreen: the choice button with values outside its choices,
// the slider's clamping and the switch, and what a settings row draws for its data.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "localization/app_localizations.h"
#include "widgets/app_dropdown_button.h"
#include "widgets/app_slider.h"
#include "widgets/app_switch.h"
#include "widgets/settings_section.h"

using namespace pylon;

namespace {
// Looks the key up in the app's translation catalogue, so expected labels follow the active
// language.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
}  // namespace

TEST(AppDropdownButton, AValueOutsideTheChoicesShowsTheFallbackUntilOneIsPicked) {
  struct Case {
    const char* name;
    QString value;
    QStringList choices;
    QString fallback;
    QString shown;
  };
  // A value outside the choices shows the fallback, or the first choice when the fallback is
  // empty.
  const QList<Case> cases{
      {"a stored scrollback that is no choice", "2000", {"1000", "5000", "10000", "50000"}, "10000", "10000"},
      {"no fallback: the first choice", "latest", {"stable", "beta"}, "", "stable"},
      {"a choice shows itself", "beta", {"stable", "beta"}, "stable", "beta"},
      {"an empty value", "", {"never", "always"}, "never", "never"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList reported;
    // Each reported value is recorded, so showing a value can be told apart from choosing one.
    AppDropdownButton button({.value = c.value,
                              .choices = c.choices,
                              .onChanged = [&](const QString& v) { reported << v; },
                              .fallback = c.fallback});
    EXPECT_EQ(button.shownValue(), c.shown);
    EXPECT_EQ(button.text(), c.shown);
    EXPECT_TRUE(reported.isEmpty()) << "showing a fallback writes nothing";
    // Picking the value already shown still reports it: that is the user's choice.
    button.choose(c.shown);
    // Exactly one report comes back, with the shown value.
    EXPECT_EQ(reported, QStringList{c.shown});
  }
}

TEST(AppDropdownButton, LabelsComeFromTheFunctionTheCatalogueOrTheChoice) {
  // With keyPrefix, the label is the translation of the prefix followed by the value.
  AppDropdownButton prefixed({.value = "dark", .choices = {"system", "light", "dark"}, .keyPrefix = "app.settings.theme_"});
  EXPECT_EQ(prefixed.text(), tr_("app.settings.theme_dark"));
  AppDropdownButton labelled(
      {.value = "0", .choices = {"0", "1"}, .labelFor = [](const QString& v) { return v == "0" ? QString("none") : v; }});
  EXPECT_EQ(labelled.text(), "none");
  // labelOf gives the label the button would show for any choice.
  EXPECT_EQ(labelled.labelOf("1"), "1");

  // The menu lists every choice, the shown one checked; picking from it reports the choice.
  QString reported;
  AppDropdownButton button({.value = "b", .choices = {"a", "b", "c"}, .onChanged = [&](const QString& v) { reported = v; }});
  // The button is shown first so the menu opens against a visible widget.
  button.show();
  QMenu* menu = button.openMenu();
  ASSERT_NE(menu, nullptr);
  QStringList labels, checked;
  for (QAction* a : menu->actions()) {
    labels << a->text();
    if (a->isChecked()) checked << a->text();
  }
  EXPECT_EQ(labels, QStringList({"a", "b", "c"}));
  EXPECT_EQ(checked, QStringList{"b"});
  menu->actions()[2]->trigger();
  // Lets any queued handling of the trigger finish before the checks.
  QCoreApplication::processEvents();
  EXPECT_EQ(reported, "c");
  EXPECT_EQ(button.shownValue(), "c");
  menu->close();
}

TEST(AppSlider, ClampsWhatItShowsAndReportsOnlyMoves) {
  QList<int> moves;
  // The arguments act as minimum 8, maximum 32 and start 40, so the start is clamped to 32 and
  // nothing is reported.
  AppSlider slider(8, 32, 40, nullptr);
  slider.onChanged = [&](int v) { moves << v; };
  EXPECT_EQ(slider.value(), 32);
  EXPECT_EQ(slider.valueText(), "32");
  EXPECT_TRUE(moves.isEmpty());
  // Setting the inner slider's value counts as a move and is reported.
  slider.slider()->setValue(20);
  QTest::keyClick(slider.slider(), Qt::Key_Right);  // one step is one unit
  EXPECT_EQ(moves, QList<int>({20, 21}));
  EXPECT_EQ(slider.valueText(), "21");
  // A start below the minimum is raised to it.
  AppSlider low(30, 100, -5, nullptr);
  EXPECT_EQ(low.value(), 30);
}

TEST(AppSwitch, ClickAndSpaceToggle) {
  AppSwitch toggle(false);
  toggle.show();
  QList<bool> seen;
  QObject::connect(&toggle, &AppSwitch::toggled, [&](bool on) { seen << on; });
  // The click turns the switch on and Space turns it off, and each emits toggled once.
  QTest::mouseClick(&toggle, Qt::LeftButton);
  toggle.setFocus();
  QTest::keyClick(&toggle, Qt::Key_Space);
  EXPECT_EQ(seen, QList<bool>({true, false}));
  // Strong focus lets both Tab and a click give the switch focus, which Space needs.
  EXPECT_EQ(toggle.focusPolicy(), Qt::StrongFocus);
}

TEST(SettingRowView, DrawsTitleInfoControlAndAResetOnlyForAKeyThatResets) {
  int resets = 0;
  // A control factory: each row makes its own label as a child of the row.
  const auto label = [](QWidget* parent) -> QWidget* { return new QLabel("x", parent); };
  struct Case {
    const char* name;
    SettingRow row;
    bool reset;
  };
  // A reset button appears only when the row has both a key and a reset action.
  const QList<Case> cases{
      {"a key with a reset", {"Font", "Size of text", label, "terminal", "default_font_size", [&] { ++resets; }}, true},
      {"no key", {"Version", "", label, "", "", [&] { ++resets; }}, false},
      {"a key without a reset", {"Hosts", "", label, "ssh", "hosts", nullptr}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingRowView view(c.row);
    // The title label is found by its object name "title".
    EXPECT_EQ(view.findChild<QLabel*>("title")->text(), c.row.title);
    EXPECT_EQ(view.infoIcon() != nullptr, !c.row.info.isEmpty());
    if (view.infoIcon()) EXPECT_TRUE(view.infoIcon()->toolTip().contains(c.row.info));
    ASSERT_NE(view.control(), nullptr);
    EXPECT_EQ(view.resetButton() != nullptr, c.reset);
    if (view.resetButton()) {
      EXPECT_EQ(view.resetButton()->toolTip(), tr_("app.common.reset"));
      view.resetButton()->click();
    }
  }
  // Only the first row had a reset button, so the action ran exactly once.
  EXPECT_EQ(resets, 1);
}
