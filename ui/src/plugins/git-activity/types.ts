/** The git activity plugin's view models, as its commands answer them (plugins/git-activity). */

export interface Choice {
  id: string;
  name: string;
}

export interface DraftForm {
  projectId: string;
  activityId: string;
  date: string;
  start: string;
  end: string;
  note: string;
}

export interface DraftEditorView {
  id: string;
  repository: string;
  notices: { tone: 'danger' | 'warning'; text: string }[];
  conflict: boolean;
  form: DraftForm;
  projects: Choice[];
  activities: Record<string, Choice[]>;
  noteLimit: number;
  commitsTitle: string;
  commits: { sha: string; time: string; subject: string }[];
}

export interface ActivityRuleForm {
  id: string;
  pattern: string;
  activityId: string | null;
}

export interface RepositoryForm {
  id: string;
  path: string;
  name: string;
  projectId: string | null;
  activityId: string | null;
  authorEmails: string[] | string;
  enabled: boolean;
  rules: ActivityRuleForm[];
}

export interface SettingsForm {
  rules: Record<string, number>;
  authorEmails: string;
  showInTracking: boolean;
  repositories: RepositoryForm[];
}

export interface RuleChoice {
  name: string;
  label: string;
  options: { value: number; label: string }[];
}

export interface SettingsView {
  desktop: boolean;
  form: SettingsForm;
  projects: Choice[];
  activities: Record<string, Choice[]>;
  rules: RuleChoice[];
}

export interface SettingsFormView {
  lines: { id: string; name: string; line: string }[];
  example: {
    commits: { time: string; at: number }[];
    sessions: { label: string; from: number; to: number }[];
    hours: { label: string; at: number }[];
  };
}

export interface NewRepositories {
  form: SettingsForm;
  selected: string | null;
  message: string;
}
