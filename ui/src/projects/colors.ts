import type { ProjectColor } from '../bridge/bridge';

export const projectColors: readonly ProjectColor[] = ['red', 'orange', 'yellow', 'green', 'teal', 'blue', 'purple', 'pink'];
