// The code blocks of a Markdown guide as files tsc can check against tamsel.d.ts: each
// `js` block, the inline scripts of each `html` block, and each `json` block as a message
// the page receives. A file keeps the guide's line numbers, so a diagnostic names the
// guide's line.

const Fence = /^```([^\s`]*)/;
const InlineScript = /<script(\s[^>]*)?>([\s\S]*?)<\/script>/g;
// A top-level function named so is one the window calls: it gets that callback's type,
// so that a misspelt name or a wrong parameter fails as it would in the window.
const Callback = /^function\s+(onSomething\w*)\s*\(/;

/** @typedef {{ kind: 'js' | 'json', line: number, code: string }} Example */

/**
 * The checkable code blocks of a guide, each with the guide line its code starts at.
 * @param {string} markdown
 * @returns {Example[]}
 */
export function examplesOf(markdown) {
    const lines = markdown.split('\n');
    /** @type {Example[]} */
    const examples = [];
    for (let i = 0; i < lines.length; ++i) {
        const open = Fence.exec(lines[i]);
        if (!open)
            continue;
        let end = i + 1;
        while (end < lines.length && !/^```\s*$/.test(lines[end]))
            ++end;
        const code = lines.slice(i + 1, end).join('\n');
        const line = i + 2;
        const language = open[1].toLowerCase();
        if (language === 'js' || language === 'javascript')
            examples.push({ kind: 'js', line, code });
        else if (language === 'json')
            examples.push({ kind: 'json', line, code });
        else if (language === 'html')
            examples.push(...scriptsOf(code, line));
        i = end;
    }
    return examples;
}

/**
 * The inline classic scripts of an HTML block, each at its own line.
 * @param {string} html
 * @param {number} line
 * @returns {Example[]}
 */
function scriptsOf(html, line) {
    /** @type {Example[]} */
    const scripts = [];
    for (const match of html.matchAll(InlineScript)) {
        const attributes = match[1] || '';
        if (/\bsrc\s*=/.test(attributes))
            continue;
        const before = html.slice(0, (match.index || 0) + match[0].indexOf('>') + 1);
        scripts.push({ kind: 'js', line: line + before.split('\n').length - 1, code: match[2] });
    }
    return scripts;
}

/**
 * The example as a JavaScript file: padded to its guide line, its callbacks typed, and
 * a module of its own, so that examples do not see each other's names.
 * @param {Example} example
 * @returns {string}
 */
export function fileOf(example) {
    const padding = '\n'.repeat(example.line - 1);
    if (example.kind === 'json')
        return padding + '/** @type {Tamsel.TeacherOpening | Tamsel.AddMessage | Tamsel.ChangeMessage} */ '
            + 'export const message = ' + example.code + ';\n';
    const typed = example.code.split('\n').map((text, at, all) => {
        const callback = Callback.exec(text);
        if (!callback || (at > 0 && /\*\/\s*$/.test(all[at - 1])))
            return text;
        return `/** @type {Tamsel.Callbacks['${callback[1]}']} */ ${text}`;
    });
    return padding + typed.join('\n') + '\nexport {};\n';
}
