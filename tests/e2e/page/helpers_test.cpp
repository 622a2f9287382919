#include <gtest/gtest.h>

#include "fakes/common/byte_texts.h"
#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"

namespace qv {
namespace {

using nlohmann::ordered_json;
using test::PageDriver;
using test::PageWorld;

// The page's own helpers, run in the real web view of a started program (a Mac, by its overview).
TEST(PageHelpers, FormattersMacWordsAndEmailButtons) {
  PageWorld world;
  world.write_settings();
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  page.wait_for("S.ov && document.querySelector('#nav')");

  // Sizes read as the program writes them in its messages.
  ordered_json counts = ordered_json::array(), texts = ordered_json::array();
  for (const auto& [n, text] : test::kByteTexts) {
    counts.push_back(n);
    texts.push_back(text);
  }
  EXPECT_EQ(page.js("return " + counts.dump() + ".map(size)"), texts);
  EXPECT_EQ(page.js("return size(null)"), "...");
  EXPECT_EQ(page.js("return [0, 59.4, 90, 3600].map(duration)"), ordered_json::array({"1 sec", "59 sec", "2 min", "1.0 hours"}));
  EXPECT_EQ(page.js("return [when(0), num(12345), ordinal(1), ordinal(12), ordinal(23), hoursWord(1), hoursWord(3)]"),
            ordered_json::array({"never", "12,345", "1st", "12th", "23rd", "hour", "3 hours"}));
  EXPECT_EQ(page.js("const keep = S.job; const at = (done, total) => { S.job = { job: {}, progress: { done, total } }; return pct(); };"
                    "const out = [at(5, 0), at(10, 10), at(1, 3)]; S.job = keep; return out;"),
            ordered_json::array({0, 99, 33}));

  EXPECT_EQ(page.js("return ['Open in File Explorer', 'this PC\\'s files', 'another PC', 'Saved on this PC.', 'Drive C: is full',"
                    "'After an eject, Windows only sees the drive again once it is unplugged and plugged back in.',"
                    "'Nothing to swap', 'PCs and a PC backup'].map(macWords)"),
            ordered_json::array({"Open in Finder", "this Mac's files", "another computer", "Saved on this Mac.",
                                 "Macintosh HD is full",
                                 "After an eject, the Mac only sees the drive again once it is unplugged and plugged back in.",
                                 "Nothing to swap", "computers and a Mac backup"}));
  // Data is shown as it is; only the system's own words are swapped.
  EXPECT_EQ(page.js("const e = h('p', {}, 'Copied from this PC: ', data('PC notes.txt')); return e.textContent;"),
            "Copied from this Mac: PC notes.txt");
  EXPECT_EQ(page.js("return h('p', {}, sysText('Could not open /Users/a/PC stuff on this PC.', ['/Users/a/PC stuff'])).textContent"),
            "Could not open /Users/a/PC stuff on this Mac.");

  // The support address becomes a button, whatever its lead-in; in a text box it stays as typed.
  EXPECT_EQ(page.js(R"(
      const box = h('div', {}, 'Could not open your email program. Email Quorvale at support@quorvale.com. Or support@quorvale.com!');
      const typed = h('textarea', {}, 'support@quorvale.com');
      const named = h('p', {}, data('support@quorvale.com.txt'));
      document.querySelector('#main').append(box, typed, named);
      await new Promise((ok) => setTimeout(ok, 50));
      const out = [box.textContent, box.querySelectorAll('button.mailbtn').length, typed.value, named.textContent,
                   MAIL_RE.test('support@quorvaleXcom')];
      box.remove(); typed.remove(); named.remove();
      return out;)"),
            ordered_json::array({"Could not open your email program. Email Quorvale. Or Email Quorvale!", 2,
                                 "support@quorvale.com", "support@quorvale.com.txt", false}));
  EXPECT_EQ(page.faults(), ordered_json::array());
}

// The job card, a found file and the 30 days, drawn from records as the program answers them.
TEST(PageHelpers, JobCardFileRowAndDaysDrawnFromRecords) {
  PageWorld world;
  world.write_settings();
  test::AppUnderTest app(world.env());
  PageDriver page(app);
  page.wait_for("S.ov && document.querySelector('#nav')");

  // A backup names a stalled file only after 45 quiet seconds; a restore has no pause and names nothing.
  EXPECT_EQ(page.js(R"(
      const keep = S.job;
      const card = (kind, quietSecs, current) => {
        S.job = { job: { running: true, kind, phase: '', started: 1, est_bytes: 0, est_files: 0 },
                  progress: { done: 10, total: 100, bytes: true, paused: false, current, moved_at: Date.now() - quietSecs * 1000 } };
        const c = runningCard();
        return [!!c.querySelector('.note.amber'), [...c.querySelectorAll('button')].some((b) => b.textContent === 'Pause'),
                c.textContent.includes('Now copying')];
      };
      const out = [card('backup', 44, 'big.mov'), card('backup', 46, 'big.mov'), card('backup', 60, ''), card('restore', 60, '')];
      S.job = keep;
      return out;)"),
            ordered_json::parse("[[false,true,true],[true,true,true],[false,true,false],[false,false,false]]"));

  // 31 stored copies: 29 older ones show, and the rest are left to Restore.
  EXPECT_EQ(page.js(R"(
      const versions = Array.from({ length: 31 }, (_, i) => ({ path: 'p' + i, when: i ? 1700000000 - i : 0, size: 10, modified: 0, current: !i }));
      const file = { name: 'a.txt', path: 'a.txt', folder: '', in_latest: false, versions };
      FF.open.add('a.txt');
      const row = fileRow(file);
      FF.open.delete('a.txt');
      return [row.querySelectorAll('.olderrow').length, row.textContent.includes('Older copies are in Restore.'),
              row.textContent.includes('Not on this Mac any more')];)"),
            ordered_json::array({29, true, true}));

  // A day with one good and two failed runs, one with only a failed run, and one with only a
  // failed phone copy, which is no failed backup.
  EXPECT_EQ(page.js(R"(
      const keep = S.hist;
      const noon = new Date(); noon.setHours(12, 0, 0, 0);
      const now = noon.getTime() / 1000;
      S.hist = [{ when: now, ok: true }, { when: now - 1, ok: false }, { when: now - 2, ok: false }, { when: now - 3, ok: false, kind: 'phone' },
        { when: now - 86400, ok: false }, { when: now - 2 * 86400, ok: false, kind: 'phone' }];
      const days = [...daysCard().querySelectorAll('.days .day')];
      S.hist = keep;
      return [days.length, days[29].title.split(': ')[1], days[28].title.split(': ')[1], days[29].className, days[28].className,
        days[27].className];)"),
            ordered_json::array({30, "backed up, 2 did not finish", "the backup did not finish", "day good today", "day bad", "day none"}));

  // A finished backup's line for a phone counts its photos and videos in words that fit the count.
  EXPECT_EQ(page.js(R"(
      const keep = S.job;
      const said = (files) => {
        S.job = { job: { running: false, kind: 'backup', folder: S.ov.dest.folder, result: { files_new: 0, files_changed: 0,
          bytes_added: 0, seconds: 1, problems: [], phones: [{ name: 'Ann', files, bytes: files * 2e6, problem: '' }] } } };
        return lastResultNote().querySelector('div').textContent;
      };
      const out = [said(1), said(2), said(0)];
      S.job = keep;
      return out;)"),
            ordered_json::array({"Ann: 1 new photo or video copied (2 MB).", "Ann: 2 new photos and videos copied (4 MB).",
                                 "Ann: no new photos or videos."}));
  EXPECT_EQ(page.faults(), ordered_json::array());
}

}  // namespace
}  // namespace qv
