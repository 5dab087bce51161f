import type { ComponentChildren } from 'preact';
import { useEffect } from 'preact/hooks';
import { ConfirmHost } from '../components/ConfirmHost';
import { Icon } from '../components/Icon';
import { t } from '../i18n/i18n';
import { App } from '../main-view/App';
import { signalReady } from '../services/readiness';
import { LockScreen } from '../security/LockScreen';
import { begin, discardDamaged, discardProblem, downloadRaw, initialise, startup, type StartFailure } from './startup';

/** From the first frame to the main view: loading card, start-up error cards, then the app. */
export function Startup() {
  useEffect(() => void begin(), []);
  const phase = startup.value;
  if (phase.name === 'ready') return <App key={phase.attempt} />;
  if (phase.name === 'locked') {
    return (
      <>
        <LockScreen onUnlocked={() => void initialise()} />
        <ConfirmHost />
      </>
    );
  }
  if (phase.name === 'loading') {
    // The splash stays until the main view is drawn; this card shows only on a later retry.
    return (
      <main class="startup" data-testid="startup-loading">
        <div class="card startup-card" role="status">
          <span class="spinner" aria-hidden="true" />
          <p>{t('startup.loading')}</p>
        </div>
      </main>
    );
  }
  return <StartupError failure={phase.failure} />;
}

function StartupError({ failure }: { failure: StartFailure }) {
  // The card must be visible, so it ends the splash at once.
  useEffect(() => void signalReady(), []);
  return (
    <main class="startup">
      {failure.kind === 'corrupt' ? <CorruptCard failure={failure} /> : <ErrorCard message={failure.message} />}
      <ConfirmHost />
    </main>
  );
}

/** The frame both error cards share: icon, title, explanation, the technical message, the actions. */
function StartupCard(props: { testId: string; title: string; body: string; message: string; children: ComponentChildren }) {
  return (
    <section class="card startup-card" role="alert" aria-labelledby="startup-title" data-testid={props.testId}>
      <Icon name="warning-octagon" weight="fill" class="startup-icon startup-icon-danger" />
      <h1 id="startup-title">{props.title}</h1>
      <p>{props.body}</p>
      <p class="startup-detail" data-testid="startup-message">
        {props.message}
      </p>
      {props.children}
    </section>
  );
}

function CorruptCard({ failure }: { failure: Extract<StartFailure, { kind: 'corrupt' }> }) {
  return (
    <StartupCard testId="startup-corrupt" title={t('startup.corrupt.title')} body={t('startup.corrupt.body')} message={failure.message}>
      {discardProblem.value && (
        <p class="startup-problem" data-testid="startup-discard-problem">
          {discardProblem.value}
        </p>
      )}
      <div class="startup-actions">
        <button type="button" class="button" data-testid="startup-download" onClick={() => downloadRaw(failure)}>
          <Icon name="download-simple" />
          <span>{t('startup.corrupt.download')}</span>
        </button>
        <button type="button" class="button" data-testid="startup-retry" onClick={() => void initialise()}>
          <Icon name="arrow-clockwise" />
          <span>{t('startup.retry')}</span>
        </button>
        <button type="button" class="button button-danger" data-testid="startup-discard" onClick={() => void discardDamaged()}>
          <Icon name="trash" />
          <span>{t('startup.corrupt.discard')}</span>
        </button>
      </div>
    </StartupCard>
  );
}

function ErrorCard({ message }: { message: string }) {
  return (
    <StartupCard testId="startup-error" title={t('startup.error.title')} body={t('startup.error.body')} message={message}>
      <div class="startup-actions">
        <button type="button" class="button button-primary" data-testid="startup-retry" onClick={() => void initialise()}>
          <Icon name="arrow-clockwise" />
          <span>{t('startup.retry')}</span>
        </button>
        <button type="button" class="button" data-testid="startup-limited" onClick={() => void initialise(true)}>
          <Icon name="hard-drives" />
          <span>{t('startup.error.limited')}</span>
        </button>
      </div>
    </StartupCard>
  );
}
