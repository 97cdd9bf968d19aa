/*
 * Three sample chat answers kept as raw string literals and gathered in kAll, which the
 * block-splitting property test and the library parity test iterate. The md delimiter lets each
 * text hold any )" sequence.
 */
#pragma once
// Answers shaped like a model's: every block kind the chat shows, fences holding blank lines and
// Markdown look-alikes, loose and tight lists, tables, quotes with lazy lines, raw HTML.

#include <array>
#include <string_view>

namespace markdown_documents {

// Setext headings, fences with a blank line inside ordered list items, a quote with a lazy line,
// an aligned table with an empty cell, a task list, links and an image.
inline constexpr std::string_view kGuide = R"md(# Setting up the service

The service runs on **any** recent Linux. You need *three* things:

- a user account with `sudo`
- ~~Python 2~~ Python 3.11 or newer
- about 2 GB of free disk space

Setup
=====

1. Install the packages:

   ```bash
   sudo apt-get install -y build-essential

   # a comment after a blank line
   ```

2. Create the configuration:
   ```toml
   [server]
   port = 8080
   ```
3. Start it and check the log.

> **Note:** the first start takes a while
because the index is built.
> It is faster later.

| Setting | Default | Meaning |
|:--------|:-------:|--------:|
| `port`  | 8080    | where it listens |
| `workers` | 4 | threads |
| `cache` |  | off when empty |

- [x] packages installed
- [ ] configuration checked
- [ ] service started

See [the manual](https://example.com/manual "Manual") or write to <help@example.com>.
An image: ![logo](/static/logo.png)

---

Subtitle
--------

Done.
)md";

// Fences whose contents look like Markdown, a four-backtick fence holding a three-backtick one, a
// tilde fence ending in a blank line, and indented code split by a blank line.
inline constexpr std::string_view kCode = R"md(Here is the fixed function:

```python
def parse(text):
    # - not a list
    # not a heading either

    return [line for line in text.splitlines()
            if line]
```

And a longer fence that shows a fence:

````markdown
```
inner
```

still inside
````

~~~
tilde fence

~~~

Indented code works too:

    let x = 1;

    let y = 2;

Final words with a trailing `code span`.
)md";

// Raw HTML blocks spanning blank lines, inline tags, a loose list, a marker change that starts a
// new list, and ordered items with parentheses.
inline constexpr std::string_view kHtmlish = R"md(Some answers contain raw HTML.

<details>
<summary>Click</summary>

Hidden *content*.

</details>

<pre>
preformatted

  still pre
</pre>

<!-- a comment

spanning blank lines -->

A <span style="color:red">red</span> word and <script>alert(1)</script>.

* a loose
* list

* with a gap

+ another list
+ right after

1) ordered
2) with parens
)md";

inline constexpr std::array<std::string_view, 3> kAll{kGuide, kCode, kHtmlish};

} // namespace markdown_documents
