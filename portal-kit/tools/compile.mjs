// Checks JavaScript files, held in memory, against tamsel.d.ts with tsc's strict rules,
// as a portal's own scripts would be checked in an editor.
import ts from 'typescript';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const kit = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
export const TypesFile = path.join(kit, 'tamsel.d.ts');

/** @type {ts.CompilerOptions} */
const Options = {
    strict: true,
    allowJs: true,
    checkJs: true,
    noEmit: true,
    target: ts.ScriptTarget.ES2020,
    module: ts.ModuleKind.ES2020,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    lib: ['lib.es2020.d.ts', 'lib.dom.d.ts', 'lib.dom.iterable.d.ts'],
    types: [],
};

/** @typedef {{ file: string, line: number, code: number, text: string }} Problem */

/**
 * The diagnostics of the files, by file name and line (from 1).
 * @param {Map<string, string>} files name (ending .js) to text
 * @param {string[]} [declarations] further .d.ts files on disk
 * @returns {Problem[]}
 */
export function check(files, declarations = []) {
    const host = ts.createCompilerHost(Options);
    const byPath = new Map([...files].map(([name, text]) => [path.resolve(kit, name), text]));
    const readFile = host.readFile.bind(host);
    const fileExists = host.fileExists.bind(host);
    const getSourceFile = host.getSourceFile.bind(host);
    host.readFile = (name) => byPath.get(path.resolve(name)) ?? readFile(name);
    host.fileExists = (name) => byPath.has(path.resolve(name)) || fileExists(name);
    host.getSourceFile = (name, language, ...rest) => {
        const text = byPath.get(path.resolve(name));
        return text === undefined ? getSourceFile(name, language, ...rest)
            : ts.createSourceFile(name, text, language, true);
    };
    const program = ts.createProgram([TypesFile, ...declarations, ...byPath.keys()], Options, host);
    return ts.getPreEmitDiagnostics(program).map((diagnostic) => {
        const file = diagnostic.file;
        const at = file && diagnostic.start !== undefined
            ? file.getLineAndCharacterOfPosition(diagnostic.start).line + 1 : 0;
        return {
            file: file ? path.relative(kit, file.fileName) : '',
            line: at,
            code: diagnostic.code,
            text: ts.flattenDiagnosticMessageText(diagnostic.messageText, '\n'),
        };
    });
}
