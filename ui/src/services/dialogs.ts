import { invoke } from '../bridge/bridge';

/** A kind of file the file dialog offers: its name and its file-name patterns and media types. */
export interface FileFilter {
  name: string;
  patterns?: string[];
  mimeTypes?: string[];
}

/** The desktop's dialog for one existing file: its absolute path, or null when the user cancels. */
export function chooseFile(title: string, filters: FileFilter[]): Promise<string | null> {
  return invoke('dialog.chooseFile', { options: { title, filters } });
}
