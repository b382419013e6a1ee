/*
 * Builds the review page in two stages. For each picture, prepareReviewEntry puts a PNG under the
 * output directory and, after a successful reading, draws the marks as an SVG and takes the counts
 * from the current session, so it has to run while that session still holds the picture.
 * writeReviewPage then needs no session: it sorts the finished entries and writes them as static
 * HTML, with rank, name and confidence in data attributes. The script appended to the page
 * filters, sorts and steps through the entries from those attributes.
 */
#include "ReviewPage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "Overlay.h"
#include "zelka.h"

namespace zelka_cli
{
   namespace
   {
      // A relative URL: every byte but the unreserved ones and '/' escaped,
      // so that names with spaces, '#', '?' or '%' still point at their
      // files.
      std::string url(const std::string& path)
      {
         static const char HEX[] = "0123456789ABCDEF";
         std::string out;
         // A space, 0x20, becomes %20: its high half 2 and low half 0 index HEX. The byte is
         // unsigned, so 0xC3 gives 12 and 3, hence %C3, and not a negative index.
         for (unsigned char c : path)
            if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/')
               out += (char)c;
            else
            {
               out += '%';
               out += HEX[c >> 4];
               out += HEX[c & 15];
            }
         return out;
      }

      // Resolves symbolic links and dots. The result is empty, with the reason in errno, when the
      // directory cannot be resolved; writeReviewPage relies on both.
      std::string realDir(const std::string& dir)
      {
         char buf[PATH_MAX];
         return realpath(dir.empty() ? "." : dir.c_str(), buf) ? std::string(buf) : std::string();
      }

      std::vector<std::string> components(const std::string& path)
      {
         std::vector<std::string> out;
         size_t i = 0;
         while (i < path.size())
         {
            size_t j = path.find('/', i);
            if (j == std::string::npos)
               j = path.size();
            // Empty parts are dropped, so "/a//b/" gives a and b, and "/" gives nothing.
            if (j > i)
               out.push_back(path.substr(i, j - i));
            i = j + 1;
         }
         return out;
      }

      // The way from directory `from` to directory `to`, both absolute and
      // resolved, ending in '/' unless empty.
      std::string relative(const std::string& from, const std::string& to)
      {
         // From /w/html to /w/out/mols the common part is w: one "../" leaves html, and the result
         // is "../out/mols/". Equal directories give an empty text, so that a picture's URL is its
         // bare name.
         const std::vector<std::string> a = components(from), b = components(to);
         size_t common = 0;
         while (common < a.size() && common < b.size() && a[common] == b[common])
            common++;
         std::string out;
         for (size_t i = common; i < a.size(); i++)
            out += "../";
         for (size_t i = common; i < b.size(); i++)
            out += b[i] + "/";
         return out;
      }

      std::string dirOf(const std::string& file)
      {
         const size_t slash = file.find_last_of('/');
         if (slash == std::string::npos)
            return ".";
         // "/page.html" gives "/" and not an empty text, which realDir would take for the current
         // directory.
         return slash == 0 ? "/" : file.substr(0, slash);
      }

      // Compares device and inode instead of names, so a hard link from an earlier run, a symbolic
      // link or another spelling of the path counts as the same file. When either file is missing
      // the answer is false.
      bool sameFile(const std::string& a, const std::string& b)
      {
         struct stat sa, sb;
         return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
                sa.st_ino == sb.st_ino;
      }

      // A sort key the page's script reads back: the rank of the entry
      // among failed (0), doubtful (1) and the rest (2).
      int rank(const ReviewEntry& e)
      {
         // The failed case is tested first because doubtful() is true for failed entries too.
         return !e.ok ? 0 : e.doubtful() ? 1 : 2;
      }

      // The class names have to agree with those writeReviewPage and the script use: doubtful,
      // failed and current mark an entry, and no-overlays on the body hides the marks. An overlay
      // is pinned to the top left corner of .stack at full width and height, so that its marks
      // fall on the picture beneath.
      const char* const STYLE = R"CSS(
body{font-family:sans-serif;margin:0;background:#f4f4f4;color:#222}
header{position:sticky;top:0;z-index:2;background:#fff;border-bottom:1px solid #ccc;padding:.5em 1em}
header h1{font-size:1.1em;margin:0 0 .3em}
header label{margin-right:1em}
.keys,.legend{font-size:.85em;color:#555;margin-top:.3em}
.legend span{display:inline-block;margin-right:.9em}
.legend i{display:inline-block;width:1.6em;height:.35em;vertical-align:middle;margin-right:.3em}
main{padding:.5em 1em}
/* Entries out of view are neither laid out nor painted until they come
   near it: a page of thousands opens as fast as one of a few. */
.entry{content-visibility:auto;contain-intrinsic-size:auto 470px;background:#fff;border:1px solid #ddd;border-left:6px solid #2e7d32;margin:.6em 0;padding:.4em .8em;scroll-margin-top:7em}
.entry.doubtful{border-left-color:#e07b00}
.entry.failed{border-left-color:#e5002b}
.entry.current{outline:3px solid #1e63d0}
.entry h2{font-size:1em;margin:.2em 0}
.pics{display:flex;flex-wrap:wrap;gap:1em}
figure{margin:0;width:360px;max-width:45vw}
figure img{display:block;width:100%;height:auto;border:1px solid #eee;background:#fff}
.stack{position:relative}
.stack img.overlay{position:absolute;left:0;top:0;height:100%;border-color:transparent;background:transparent}
body.no-overlays img.overlay{display:none}
figcaption{font-size:.8em;color:#666}
dl{display:grid;grid-template-columns:max-content auto;gap:.1em .8em;font-size:.9em;margin:.4em 0}
dt{color:#666}dd{margin:0;word-break:break-all}
.error{color:#e5002b}
.none{color:#999}
)CSS";

      // The entries arrive in the order of reviewOrder, so at the start only filter runs. The
      // functions key and compare repeat that order from the data attributes, where the confidence
      // has three decimals; a change to one side needs the same change on the other. Stepping with
      // go passes over hidden entries and stops at either end. The text goes straight into a
      // script element, so it must not contain that element's closing tag.
      const char* const SCRIPT = R"JS(
(function () {
  var list = document.getElementById('list');
  var entries = Array.prototype.slice.call(list.querySelectorAll('.entry'));
  var filterBox = document.getElementById('filter');
  var sortBox = document.getElementById('sort');
  var overlayBox = document.getElementById('overlays');
  var current = -1;

  function visible() {
    return entries.filter(function (e) { return !e.hidden; });
  }
  function key(e) {
    var c = e.dataset.confidence;
    return [Number(e.dataset.rank) === 0 ? -1 : (c === '' ? Number(e.dataset.rank) : Number(c)), e.dataset.name];
  }
  function compare(a, b) {
    if (sortBox.value === 'name')
      return a.dataset.name < b.dataset.name ? -1 : a.dataset.name > b.dataset.name ? 1 : 0;
    var ka = key(a), kb = key(b);
    if (ka[0] !== kb[0]) return ka[0] - kb[0];
    return ka[1] < kb[1] ? -1 : ka[1] > kb[1] ? 1 : 0;
  }
  function sort() {
    entries.sort(compare);
    entries.forEach(function (e) { list.appendChild(e); });
    count();
  }
  function filter() {
    var f = filterBox.value;
    entries.forEach(function (e) {
      var failed = e.classList.contains('failed');
      var doubtful = e.classList.contains('doubtful');
      e.hidden = f === 'problems' ? !(failed || doubtful) : f === 'failed' ? !failed : false;
    });
    count();
  }
  function count() {
    document.getElementById('shown').textContent = visible().length;
  }
  function go(step) {
    var v = visible();
    if (!v.length) return;
    var at = v.indexOf(entries[current]);
    at = at < 0 ? (step > 0 ? 0 : v.length - 1) : Math.max(0, Math.min(v.length - 1, at + step));
    if (current >= 0) entries[current].classList.remove('current');
    current = entries.indexOf(v[at]);
    var e = entries[current];
    e.classList.add('current');
    e.scrollIntoView({block: 'center'});
    e.focus({preventScroll: true});
  }
  function cycle(box) {
    box.selectedIndex = (box.selectedIndex + 1) % box.options.length;
    box.dispatchEvent(new Event('change'));
  }

  filterBox.addEventListener('change', filter);
  sortBox.addEventListener('change', sort);
  overlayBox.addEventListener('change', function () {
    document.body.classList.toggle('no-overlays', !overlayBox.checked);
  });
  document.addEventListener('keydown', function (ev) {
    if (ev.ctrlKey || ev.metaKey || ev.altKey) return;
    var t = ev.target.tagName;
    if (t === 'SELECT' || t === 'INPUT' || t === 'TEXTAREA') return;
    var k = ev.key;
    if (k === 'j' || k === 'n' || k === 'ArrowDown') go(1);
    else if (k === 'k' || k === 'p' || k === 'ArrowUp') go(-1);
    else if (k === 'Home') { current = -1; go(1); }
    else if (k === 'f') cycle(filterBox);
    else if (k === 's') cycle(sortBox);
    else if (k === 'o') { overlayBox.checked = !overlayBox.checked; overlayBox.dispatchEvent(new Event('change')); }
    else return;
    ev.preventDefault();
  });
  entries.forEach(function (e) {
    e.addEventListener('click', function () {
      if (current >= 0) entries[current].classList.remove('current');
      current = entries.indexOf(e);
      e.classList.add('current');
    });
  });
  filter();
})();
)JS";
   }

   // True for a failed entry as well, so a caller that wants only the readings in doubt tests ok
   // first. A confidence of exactly 0.5 is not doubtful, and without a confidence the other tests
   // decide alone. Free bond ends do not count, since a methyl's line end looks the same as an
   // unclosed break.
   bool ReviewEntry::doubtful() const
   {
      return !ok || atoms == 0 || fragments > 1 || unreadLabels > 0 ||
             (hasConfidence && confidence < DOUBTFUL_CONFIDENCE);
   }

   bool reviewOrder(const ReviewEntry& a, const ReviewEntry& b)
   {
      const int ra = rank(a), rb = rank(b);
      // Failed entries get -1, below the lowest confidence of 0. Entries without a confidence get
      // their rank, 1 or 2, and so follow the ones that have it: -1, 0.32, 0.97, 1, 2.
      const double ka = ra == 0 ? -1 : a.hasConfidence ? a.confidence : ra;
      const double kb = rb == 0 ? -1 : b.hasConfidence ? b.confidence : rb;
      if (ka != kb)
         return ka < kb;
      return a.name < b.name;
   }

   // The names in the entry are set step by step, picture once its PNG is in place and overlay
   // once its SVG is written, so an early return leaves the entry naming just the files that were
   // made.
   bool prepareReviewEntry(const std::string& outDir, ReviewEntry& e, std::string& error)
   {
      std::string png, ignored;
      const std::string picture = e.name + ".png";
      const std::string target = outDir + "/" + picture;
      // An input that cannot be read is no error here: the reason is dropped and the page says "no
      // picture" beside the entry's own error.
      if (!readFile(e.image, png, ignored))
         return true;
      // The header decides, not the extension, so a JPEG named x.png takes the session's way
      // below.
      if (pngSize(png, e.width, e.height))
      {
         // When the output directory is the input's own, the target is the input itself, and the
         // remove below would delete it.
         if (!sameFile(e.image, target))
         {
            // A hard link costs nothing; another file system gets a copy.
            remove(target.c_str());
            // link refuses a name that exists, which is why an old target is removed first. The
            // copy is made from the bytes already read.
            if (link(e.image.c_str(), target.c_str()) != 0 && !writeFile(target, png, error))
               return false;
         }
      }
      // Another format goes beside the page as the session decoded it, a
      // PNG every browser shows; only a successful reading is sure to hold
      // this input's picture.
      else if (!e.ok)
         return true;
      else if (!zelkaSavePngImageToFile(target.c_str()))
      {
         error = zelkaGetLastError();
         return false;
      }
      else if (!readFile(target, png, error) || !pngSize(png, e.width, e.height))
         return false;
      // From here on the page shows the picture, even if the overlay below cannot be made. A
      // failed entry stops at this point, because the session holds no reading for it.
      e.picture = picture;
      if (!e.ok)
         return true;
      Overlay o;
      // The size is that of the PNG the page shows, so the marks share its pixel coordinates.
      if (!Overlay::fromSession(e.width, e.height, o, error))
         return false;
      e.atoms = (int)o.atoms.size();
      e.bonds = (int)o.bonds.size();
      e.unreadLabels = o.unreadLabels();
      e.freeEnds = o.freeEnds();
      e.fragments = o.fragments();
      const std::string overlay = e.name + ".overlay.svg";
      // The empty text leaves the picture out of the SVG, as the page lays the marks over the
      // picture file it already shows.
      if (!writeFile(outDir + "/" + overlay, overlaySvg(o, std::string()), error))
         return false;
      e.overlay = overlay;
      return true;
   }

   // Takes the entries by value, so the sort does not disturb the caller's input order.
   bool writeReviewPage(const std::string& file, const std::string& outDir, std::vector<ReviewEntry> entries,
                        std::string& error)
   {
      // Both directories have to exist by now, because realDir cannot resolve a missing one.
      const std::string from = realDir(dirOf(file)), to = realDir(outDir);
      if (from.empty() || to.empty())
      {
         error = "cannot find the directory of " + (from.empty() ? file : outDir) + ": " + strerror(errno);
         return false;
      }
      const std::string base = relative(from, to);
      // Stable, so that failed entries of the same name keep their input order.
      std::stable_sort(entries.begin(), entries.end(), reviewOrder);

      int failed = 0, doubtful = 0;
      for (const ReviewEntry& e : entries)
      {
         // Doubtful entries are counted among the ones read: of 10 pictures with 2 failed and 3
         // doubtful, the heading says 8 read, 2 failed, 3 doubtful.
         failed += !e.ok;
         doubtful += e.ok && e.doubtful();
      }

      std::string out;
      out.reserve(2048 + entries.size() * 1600);
      // Holds just numbers and fixed words. Names, errors, paths and SMILES may be of any length
      // and are appended to the string through xmlText instead.
      char buf[512];
      out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
             // Nothing but the page's own files and inline parts may load.
             "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src file: data: "
             "'self'; style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
             "<meta name=\"viewport\" content=\"width=device-width\">\n";
      snprintf(buf, sizeof buf, "<title>zelka review: %d pictures</title>\n", (int)entries.size());
      out += buf;
      out += "<style>";
      out += STYLE;
      out += "</style></head>\n<body>\n<header>\n";
      // The count shown starts as the total; the script replaces it each time it filters.
      snprintf(buf, sizeof buf,
               "<h1>zelka review: %d pictures, %d read, <span class=\"error\">%d failed</span>, %d doubtful "
               "(<span id=\"shown\">%d</span> shown)</h1>\n",
               (int)entries.size(), (int)entries.size() - failed, failed, doubtful, (int)entries.size());
      out += buf;
      out += "<label>Show <select id=\"filter\"><option value=\"all\">all</option>"
             "<option value=\"problems\">failed or doubtful</option><option value=\"failed\">failed</option>"
             "</select></label>\n"
             "<label>Order <select id=\"sort\"><option value=\"confidence\">worst first</option>"
             "<option value=\"name\">by name</option></select></label>\n"
             "<label><input type=\"checkbox\" id=\"overlays\" checked> overlays</label>\n"
             "<div class=\"keys\">Keys: j / n / &darr; next, k / p / &uarr; previous, Home first, f filter, "
             "s order, o overlays</div>\n"
             "<div class=\"legend\"><span><i style=\"background:#1e63d0\"></i>single</span>"
             "<span><i style=\"background:#0a8a3a\"></i>double</span>"
             "<span><i style=\"background:#7b1fa2\"></i>triple</span>"
             "<span><i style=\"background:#e07b00\"></i>aromatic</span>"
             "<span><i style=\"background:#00838f\"></i>wedge</span>"
             "<span><i style=\"background:#0a8a3a;height:.8em;width:.8em\"></i>label read</span>"
             "<span><i style=\"background:#e5002b\"></i>left unread: text on no atom, bond end without "
             "label</span></div>\n</header>\n<main id=\"list\">\n";

      for (size_t i = 0; i < entries.size(); i++)
      {
         const ReviewEntry& e = entries[i];
         const bool isDoubtful = e.doubtful();
         // Stays empty without a confidence, which tells the script to sort by the rank instead.
         std::string confidence;
         if (e.hasConfidence)
         {
            snprintf(buf, sizeof buf, "%.3f", e.confidence);
            confidence = buf;
         }
         // The id follows the sorted order at writing time. The tabindex of -1 lets the script
         // focus the section without adding it to the tab order.
         snprintf(buf, sizeof buf, "<section class=\"entry%s%s\" id=\"e%d\" tabindex=\"-1\" data-rank=\"%d\" ",
                  e.ok ? " ok" : " failed", e.ok && isDoubtful ? " doubtful" : "", (int)i, rank(e));
         out += buf;
         out += "data-name=\"" + xmlText(e.name) + "\" data-confidence=\"" + confidence + "\">\n";
         out += "<h2>" + xmlText(e.name) + "</h2>\n<div class=\"pics\">";
         if (!e.picture.empty())
         {
            // Two escapes in this order: url makes the path a valid address, then xmlText makes
            // the address fit the attribute.
            const std::string src = xmlText(url(base + e.picture));
            std::string size;
            // With the size stated, the browser can reserve the room before the lazily loaded
            // picture arrives, so the page does not jump.
            if (e.width > 0)
            {
               snprintf(buf, sizeof buf, " width=\"%d\" height=\"%d\"", e.width, e.height);
               size = buf;
            }
            out += "<figure><img class=\"picture\" loading=\"lazy\" src=\"" + src + "\"" + size + " alt=\"" +
                   xmlText(e.name) + "\"><figcaption>picture</figcaption></figure>";
            // The same picture appears twice, plain and beneath the marks, so the two can be
            // compared side by side.
            if (!e.overlay.empty())
               out += "<figure><div class=\"stack\"><img loading=\"lazy\" src=\"" + src + "\"" + size +
                      " alt=\"\"><img class=\"overlay\" loading=\"lazy\" src=\"" + xmlText(url(base + e.overlay)) +
                      "\"" + size + " alt=\"what was read\"></div><figcaption>read</figcaption></figure>";
         }
         else
            out += "<p class=\"none\">no picture</p>";
         out += "</div>\n<dl>";
         out += std::string("<dt>status</dt><dd class=\"status\">") +
                (e.ok ? (isDoubtful ? "doubtful" : "read") : "failed") + "</dd>";
         if (!e.error.empty())
            out += "<dt>error</dt><dd class=\"error\">" + xmlText(e.error) + "</dd>";
         out += "<dt>SMILES</dt><dd class=\"smiles\">" +
                (e.smiles.empty() ? std::string("<span class=\"none\">none</span>") : xmlText(e.smiles)) + "</dd>";
         out += "<dt>confidence</dt><dd class=\"confidence\">" +
                (confidence.empty() ? std::string("<span class=\"none\">none</span>") : confidence) + "</dd>";
         // The counts of a failed entry were not filled, so the line is left out instead of
         // showing zeros.
         if (e.ok)
         {
            snprintf(buf, sizeof buf,
                     "<dt>read</dt><dd>%d atoms, %d bonds, %d piece%s; %d label%s left unread, %d free bond "
                     "end%s</dd>",
                     e.atoms, e.bonds, e.fragments, e.fragments == 1 ? "" : "s", e.unreadLabels,
                     e.unreadLabels == 1 ? "" : "s", e.freeEnds, e.freeEnds == 1 ? "" : "s");
            out += buf;
         }
         out += "<dt>input</dt><dd>" + xmlText(e.image) + "</dd></dl>\n</section>\n";
      }
      // The script comes after the list because it looks up the entries as soon as it runs.
      out += "</main>\n<script>";
      out += SCRIPT;
      out += "</script>\n</body></html>\n";
      return writeFile(file, out, error);
   }
}
