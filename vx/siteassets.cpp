// The style and the script of every site of vx html. The pages read without the script; the
// script is the index page's search and its list, of which only the rows on the screen are in
// the page at a time.
extern const char* const siteStyle;
// A const pointer at namespace scope has internal linkage in C++, so without these two
// declarations ahead of the definitions another file naming siteStyle or siteScript would not
// link. Both definitions are raw strings: backslashes reach the page as written, so the script's
// regular expressions need no doubling, and the text ends at the first )CSS" or )JS" followed by
// nothing else, which neither body may therefore contain.
extern const char* const siteScript;

const char* const siteStyle = R"CSS(:root {
  color-scheme: light dark;
  --bg: #fbfbf8; --fg: #1e1f22; --muted: #62666d; --link: #0b57b7; --ref: #7c3aad;
  --missing: #a15c00; --line: #d9d9d2; --bar: #f0f0ea; --hit: #fff2b3;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #16181b; --fg: #e4e4e0; --muted: #9aa0a6; --link: #7cb7ff; --ref: #d5a6ff;
    --missing: #f0b050; --line: #33363b; --bar: #202327; --hit: #4a4220;
  }
}
* { box-sizing: border-box; }
html { background: var(--bg); color: var(--fg); }
body { margin: 0; font: 16px/1.5 system-ui, -apple-system, "Segoe UI", sans-serif; overflow-wrap: anywhere; }
a { color: var(--link); }
header {
  position: sticky; top: 0; z-index: 2; display: flex; flex-wrap: wrap; align-items: center;
  gap: .4rem 1rem; padding: .5rem 1rem; background: var(--bar); border-bottom: 1px solid var(--line);
}
header .home { font-weight: 600; text-decoration: none; }
header .where { color: var(--muted); }
main { max-width: 64rem; margin: 0 auto; padding: .5rem 1rem 4rem; }
h1 { font-size: 1.3rem; margin: .8rem 0; }
section.kw { border-top: 1px solid var(--line); scroll-margin-top: 4rem; }
section.kw:target h2 { background: var(--hit); }
section.kw h2 { font-size: 1.05rem; margin: .6rem 0 .2rem; display: flex; flex-wrap: wrap; gap: 0 1rem; }
section.kw h2 .self { color: inherit; text-decoration: none; font-family: ui-monospace, monospace; }
section.kw h2 .src { font-weight: normal; font-size: .85rem; color: var(--muted); }
pre {
  margin: .2rem 0 1rem; white-space: pre-wrap; tab-size: 8; -moz-tab-size: 8;
  font: 14px/1.45 ui-monospace, "DejaVu Sans Mono", monospace;
}
a.ref { color: var(--ref); }
.ref.missing { color: var(--missing); text-decoration: underline dotted; }
.search { display: flex; flex-wrap: wrap; align-items: center; gap: .4rem 1rem; flex: 1 1 16rem; }
.search input[type=search] {
  flex: 1 1 12rem; min-width: 0; font: inherit; padding: .25rem .5rem; color: inherit;
  background: var(--bg); border: 1px solid var(--line); border-radius: 4px;
}
#count { color: var(--muted); font-size: .9rem; }
.nojs .search { display: none; }
.summary { color: var(--muted); margin: .3rem 0; }
nav.letters { display: flex; flex-wrap: wrap; gap: .2rem .6rem; margin: .5rem 0; }
nav.letters a { text-decoration: none; font-weight: 600; }
.list { position: relative; }
.list .row {
  position: absolute; left: 0; right: 0; height: 28px; line-height: 28px; padding: 0 .5rem;
  white-space: nowrap; overflow: hidden; text-overflow: ellipsis; text-decoration: none;
}
.list a.row:hover, .list a.row:focus { background: var(--bar); }
.list .row .name { font-family: ui-monospace, monospace; }
.list .row .where { color: var(--muted); font-size: .85rem; margin-left: 1rem; }
.list .head { font-weight: 700; border-bottom: 1px solid var(--line); color: var(--fg); }
.list .none { color: var(--muted); }
ul.keywords { list-style: none; padding: 0; }
ul.keywords li { padding: .1rem 0; }
ul.keywords .where { color: var(--muted); font-size: .85rem; margin-left: 1rem; }
)CSS";

// VX_INDEX must be set before this runs, with groups in ascending order of first keyword. Groups
// starting at 0 and 2 of three keywords give rows -1, 0, 1, -2, 2. Anchors must match anchorId: "a
// b" becomes k-a.20b. Full-text words must be sorted for the binary search; their lists are
// base-36 runs, each counted from the end of the last, so "3.2,0" means 3, 4, 5, 6. In byText,
// seen moves from j to j + 1 only, so a keyword must match every typed word. The first full-text
// search loads fulltext.js, whose onload calls update again.
const char* const siteScript = R"JS((function () {
  'use strict';
  var X = window.VX_INDEX;
  var doc = document;
  var list = doc.getElementById('list');
  if (!X || !list) return;
  doc.documentElement.classList.remove('nojs');
  var q = doc.getElementById('q'), ft = doc.getElementById('ft'), count = doc.getElementById('count');
  var H = 28, n = X.names.length;
  var folded = new Array(n);
  for (var i = 0; i < n; i++) folded[i] = X.names[i].toLowerCase();

  // The anchor of a keyword, as the pages have it: every ASCII character but a letter, a
  // digit, '_' and '-' as '.' and two hex digits.
  function anchor(name) {
    return 'k-' + name.replace(/[^A-Za-z0-9_\-\u0080-\uffff]/g, function (c) {
      var h = c.charCodeAt(0).toString(16).toUpperCase();
      return '.' + (h.length < 2 ? '0' + h : h);
    });
  }
  function link(k) { return X.files[X.pages[k]] + '#' + anchor(X.names[k]); }

  // Every keyword under its group's heading: a row is a keyword's number, or -1 - a group's.
  var all = (function () {
    var g = X.groups, out = new Int32Array(n + g.length), k = 0, at = 0;
    for (var i = 0; i < n; i++) {
      while (at < g.length && g[at][1] === i) out[k++] = -1 - at++;
      out[k++] = i;
    }
    return out;
  })();
  var rows = all, message = '';

  // Ranked as names are: equal, then beginning with the text, then holding it; each in the
  // order of the index. Case is not told apart.
  function byName(text) {
    var t = text.toLowerCase(), equal = [], prefix = [], inside = [];
    for (var i = 0; i < n; i++) {
      var at = folded[i].indexOf(t);
      if (at < 0) continue;
      if (at > 0) inside.push(i);
      else if (folded[i].length === t.length) equal.push(i);
      else prefix.push(i);
    }
    return Int32Array.from(equal.concat(prefix, inside));
  }

  // The full text: the keywords whose descriptions hold a word beginning with each word typed.
  var WORD = /[0-9a-z_\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u024f\u0370-\u052f]+/g;
  function fold(s) {
    return s.replace(/[A-Z\u0400-\u042f]/g, function (c) {
      var k = c.charCodeAt(0);
      return String.fromCharCode(k < 0x80 || k >= 0x410 ? k + 32 : k + 80);
    });
  }
  var decoded = [];
  function postings(w) {
    if (decoded[w]) return decoded[w];
    var out = [], next = 0, runs = window.VX_FULLTEXT.lists[w];
    if (runs) runs.split(',').forEach(function (run) {
      var dot = run.indexOf('.');
      var first = next + parseInt(dot < 0 ? run : run.slice(0, dot), 36);
      var last = first + (dot < 0 ? 0 : parseInt(run.slice(dot + 1), 36));
      for (var k = first; k <= last; k++) out.push(k);
      next = last + 1;
    });
    return (decoded[w] = out);
  }
  function byText(text) {
    var F = window.VX_FULLTEXT, typed = fold(text).match(WORD) || [];
    if (!typed.length) return new Int32Array(0);
    var seen = new Int32Array(n);
    typed.forEach(function (t, j) {
      var lo = 0, hi = F.words.length;
      while (lo < hi) { var mid = (lo + hi) >> 1; if (F.words[mid] < t) lo = mid + 1; else hi = mid; }
      for (var w = lo; w < F.words.length && F.words[w].lastIndexOf(t, 0) === 0; w++) {
        var p = postings(w);
        for (var k = 0; k < p.length; k++) if (seen[p[k]] === j) seen[p[k]] = j + 1;
      }
    });
    var out = [];
    for (var i = 0; i < n; i++) if (seen[i] === typed.length) out.push(i);
    return Int32Array.from(out);
  }

  var loading = false;
  function fullTextReady(then) {
    if (window.VX_FULLTEXT) return true;
    if (!loading) {
      loading = true;
      var s = doc.createElement('script');
      s.src = 'fulltext.js';
      s.onload = then;
      doc.head.appendChild(s);
    }
    return false;
  }

  var shown = null;
  function render() {
    var top = list.getBoundingClientRect().top;
    var from = Math.max(0, Math.floor(-top / H) - 8);
    var to = Math.min(rows.length, Math.ceil((window.innerHeight - top) / H) + 8);
    var key = rows.length + ':' + from + ':' + to;
    if (shown && shown.rows === rows && shown.key === key) return;
    shown = {rows: rows, key: key};
    var frag = doc.createDocumentFragment();
    for (var r = from; r < to; r++) {
      var v = rows[r], e;
      if (v < 0) {
        e = doc.createElement('div');
        e.className = 'row head';
        e.textContent = X.groups[-1 - v][0];
      } else {
        e = doc.createElement('a');
        e.className = 'row';
        e.href = link(v);
        var name = doc.createElement('span'), where = doc.createElement('span');
        name.className = 'name';
        name.textContent = X.names[v];
        where.className = 'where';
        where.textContent = X.labels[X.pages[v]];
        e.appendChild(name);
        e.appendChild(where);
      }
      e.style.top = r * H + 'px';
      frag.appendChild(e);
    }
    if (!rows.length && message) {
      var none = doc.createElement('div');
      none.className = 'row none';
      none.textContent = message;
      frag.appendChild(none);
    }
    list.replaceChildren(frag);
  }

  var searches = 0;
  function update() {
    var text = q.value.trim();
    message = list.dataset.nothing;
    if (!text) rows = all;
    else if (!ft.checked) rows = byName(text);
    else if (fullTextReady(update)) rows = byText(text);
    else { rows = new Int32Array(0); message = '…'; }
    var keywords = 0;
    for (var r = 0; r < rows.length; r++) if (rows[r] >= 0) keywords++;
    count.textContent = text ? String(keywords) : '';
    list.style.height = Math.max(rows.length, 1) * H + 'px';
    var top = list.getBoundingClientRect().top + window.scrollY;
    if (window.scrollY > top) window.scrollTo(0, top);
    shown = null;
    render();
    window.vxSearches = ++searches;
  }

  q.addEventListener('input', update);
  ft.addEventListener('change', update);
  q.addEventListener('keydown', function (e) {
    if (e.key !== 'Enter') return;
    for (var r = 0; r < rows.length; r++) if (rows[r] >= 0) { window.location.href = link(rows[r]); return; }
  });
  var pending = false;
  window.addEventListener('scroll', function () {
    if (pending) return;
    pending = true;
    window.requestAnimationFrame(function () { pending = false; render(); });
  });
  window.addEventListener('resize', function () { shown = null; render(); });
  // An initial goes to its heading in the list while the list is the whole index.
  doc.querySelectorAll('nav.letters a').forEach(function (a) {
    a.addEventListener('click', function (e) {
      if (rows !== all) return;
      var g = Number(a.dataset.group);
      for (var r = 0; r < all.length; r++) if (all[r] === -1 - g) {
        e.preventDefault();
        window.scrollTo(0, list.getBoundingClientRect().top + window.scrollY + r * H - 48);
        return;
      }
    });
  });
  update();
})();
)JS";
