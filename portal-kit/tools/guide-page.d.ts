// The functions the guide's examples leave to the page, as a page would write them.
declare function newLessonCode(): string;
declare function showQuestion(items: unknown[]): void;
declare function countAnswer(item: Tamsel.Json): void;
