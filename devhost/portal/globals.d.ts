// What the demo pages leave on window for the tests and lesson scripts that drive them.
/// <reference path="../../portal-kit/tamsel.d.ts" />

interface Window {
    /** Every call the window made into the page, its message parsed. */
    received: { name: keyof Tamsel.Callbacks; data: Record<string, unknown> | null }[];
    /** Student: every item of every change, in arrival order. */
    items: Tamsel.Json[];
    /** Teacher: the lesson as the page holds it. */
    teacherState: {
        code: string;
        revision: number;
        started: boolean;
        ended: boolean;
        versions: Record<string, DemoQuestion>;
        answers: Record<string, Record<string, string>>;
    };
    /** Teacher: the count of each option of the newest version. */
    teacherTally: () => { option: string; count: number }[];
}

/** One version of the demo's question, as the teacher publishes it. */
interface DemoQuestion {
    revision: number;
    question: string;
    options: string[];
}
